#pragma once
// Chooses a scan source's icon by the device-icon rules of the OEM file: the
// first rule whose patterns all match the source's exported properties. The rule
// chosen for a source is kept for the rest of the run. UI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/bitmap.h>

#include "recovery-app/DeviceIconRule.h"

class Group;

namespace KX {
class Source;
}
namespace Translation {
class Variables;
}

// Writes a source's properties (KXApp::exportDeviceProperties over the engine).
using DevicePropertyExporter = std::function<void(Translation::Variables&, const KX::Source&)>;

class DeviceIcons {
public:
    // One rule per child group of `group`, in order: its text values are the
    // conditions, its value "Image" the icon (loadOEMBitmap). Throws OEM::OEMError
    // "Invalid regex" (after logging the value's path) on a pattern that does not
    // compile, and Group's error when "Image" is missing.
    DeviceIcons(const Group& group, DevicePropertyExporter exporter);

    // The icon of the first rule that holds; an invalid bitmap when none does
    // (then the rules are tried again at the next call). A null source is asked
    // for as "VIRTUALDEVICE" with only "DeviceClass" = "3".
    wxBitmap getIcon(const KX::Source* source);

    const std::vector<DeviceIconRule>& getRules() const { return m_rules; }

private:
    DevicePropertyExporter m_exporter;
    std::vector<DeviceIconRule> m_rules;
    std::map<std::string, uint32_t> m_remembered;  // source name -> rule position
};
