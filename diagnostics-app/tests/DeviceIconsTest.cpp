// Which picture a device gets: rule order, case-insensitive unanchored
// patterns, the per-device memory, and bad rules.
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "diagnosticsapp/QZMDeviceIcons.h"
#include "diagnosticsops/QZMDevice.h"
#include "framework/Group.h"
#include "framework/OEMError.h"
#include "framework/TranslationVariables.h"
#include "framework/Variant.h"
#include "testsupport/GuiSession.h"

namespace {

// A device whose exported variables are exactly the map a test hands in, so the picture it gets
// depends only on those strings and the rules. The map is public and may be changed between two
// lookups, which is how the tests tell a remembered choice from a fresh match. The other answers
// are fixed values that the tests do not look at.
class VariablesDevice : public QZMDevice {
public:
    VariablesDevice(std::string id, std::map<std::string, std::string> values)
        : m_id(std::move(id)), values(std::move(values)) {}
    const std::string& getIdentifier() const override { return m_id; }
    Devices::EDeviceClass getDeviceClass() const override { return Devices::dcPhysical; }
    uint32_t getBlockSize() const override { return 512; }
    uint64_t getBlockCount() const override { return 0; }
    std::string getDevicePath() const override { return ""; }
    std::string getMountPoint() const override { return ""; }
    uint32_t getMountCount() const override { return 0; }
    std::string getMountPointAt(uint32_t) const override { return ""; }
    uint32_t getLogicalDeviceCount() const override { return 0; }
    QZMDevice* getLogicalDevice(uint32_t) const override { return nullptr; }
    void exportProperties(Translation::Variables& variables) const override {
        for (const auto& [name, value] : values) Translation::setVariable(name, variables, value);
    }
    std::string m_id;
    std::map<std::string, std::string> values;
};

// A PNG of `width` pixels as the bytes of an OEM image value.
Variant png(int width) {
    wxImage image(width, 4);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    // Sized before the copy, because CopyTo() fills existing storage and does not grow it.
    std::vector<char> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return Variant(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Adds one rule as a subgroup: each condition is a value named after a device variable and holding
// its pattern, and the picture goes under "Image". With no conditions the group holds only the
// picture and fits every device.
void rule(Group& icons, const std::string& name, int width, std::map<std::string, Variant> conditions) {
    Group* group = icons.addGroup(name);
    for (const auto& [variable, value] : conditions) group->addValue(variable, value);
    group->addValue("Image", png(width));
}

}  // namespace

TEST(DeviceIconsTest, RulesInByteOrderFirstMatchRemembered) {
    KX_REQUIRE_GUI();
    Group root;
    Group& icons = *root.addGroup("Icons");
    rule(icons, "a", 1, {});                                    // catch-all, sorts last
    rule(icons, "B", 2, {{"BusType", Variant("usb")}});         // before "a": capitals first
    // Names compare as text, so "10" is tried before "9", and both before "B" and "a".
    rule(icons, "10", 3, {{"MountPoint0", Variant("^$")}, {"Size", Variant(int32_t(5))}});
    rule(icons, "9", 4, {{"Nothing", Variant("x")}});
    QZMIcons::DeviceIcons table;
    table.build(icons);
    ASSERT_EQ(table.getRuleCount(), 4u);

    VariablesDevice usb("PD:usb", {{"BusType", "btUSB"}});
    VariablesDevice volume("LD:v", {{"MountPoint0", ""}});
    VariablesDevice other("PD:o", {{"BusType", "btSATA"}});
    // "10" and "9" fail because this device exports neither MountPoint0 nor Nothing: a missing
    // variable does not match even "^$". Then "usb" is found inside "btUSB", and "B" wins before
    // the catch-all is reached.
    EXPECT_EQ(table.getImage(usb).GetWidth(), 2);
    EXPECT_EQ(table.getImageKey(usb), "/Icons/B/Image");
    EXPECT_EQ(table.getImage(volume).GetWidth(), 3);  // the integer value is no condition
    EXPECT_EQ(table.getImage(other).GetWidth(), 1);
    usb.values["BusType"] = "btSATA";
    // A fresh match would now fall through to "a" and give width 1.
    EXPECT_EQ(table.getImage(usb).GetWidth(), 2);  // the choice stays
}

TEST(DeviceIconsTest, NoMatchIsTriedAgainAndBadRulesFail) {
    KX_REQUIRE_GUI();
    Group root;
    Group& icons = *root.addGroup("Icons");
    rule(icons, "r", 1, {{"BusType", Variant("usb")}});
    QZMIcons::DeviceIcons table;
    table.build(icons);
    VariablesDevice card("PD:c", {{"BusType", "btSATA"}});
    EXPECT_FALSE(table.getImage(card).IsOk());
    EXPECT_EQ(table.getImageKey(card), "");
    card.values["BusType"] = "btUSB";
    // Only a found picture is remembered. The earlier miss left nothing behind, so the changed
    // variable is matched anew.
    EXPECT_TRUE(table.getImage(card).IsOk());

    Group bad;
    Group& badIcons = *bad.addGroup("Icons");
    rule(badIcons, "x", 1, {{"BusType", Variant("(unclosed")}});
    QZMIcons::DeviceIcons refused;
    // A pattern that is no valid regular expression is refused while the table is built, not at
    // the first lookup.
    EXPECT_THROW(refused.build(badIcons), OEM::OEMError);
    Group noImage;
    noImage.addGroup("Icons")->addGroup("x")->addValue("BusType", Variant("usb"));
    EXPECT_THROW(refused.build(noImage.getGroup("Icons")), OEM::OEMError);
}
