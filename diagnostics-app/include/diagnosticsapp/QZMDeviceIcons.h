#pragma once
// The picture of a device in the card program's device list and report, chosen
// by rules of the OEM group "UI/Config/DeviceList/Icons": each child group is a
// rule with an "Image" value and text values naming a device variable and a
// pattern. Rules are tried in byte-wise order of their group names; a rule
// matches when every pattern (case-insensitive, unanchored) finds the named
// variable of the device. The choice is remembered per device identifier; a
// device that matched no rule is tried again next time. UI thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>

class Group;
class QZMDevice;

namespace QZMIcons {

struct DeviceIconRule {
    std::string imageKey;  // OEM path of the rule's "Image"
    wxBitmap bitmap;
    std::map<std::string, std::string> conditions;  // variable name -> pattern
};

class DeviceIcons {
public:
    // Appends one rule per child group. Throws OEM::OEMError "Invalid regex" for
    // a pattern that does not compile (logged with its path) and for a rule
    // without "Image".
    void build(const Group& group);
    // Empty / the null bitmap when no rule matches.
    std::string getImageKey(const QZMDevice& device);
    wxBitmap getImage(const QZMDevice& device);
    size_t getRuleCount() const { return m_rules.size(); }

private:
    const DeviceIconRule* choose(const QZMDevice& device);

    std::vector<std::unique_ptr<DeviceIconRule>> m_rules;
    std::map<std::string, size_t> m_cache;
};

}  // namespace QZMIcons
