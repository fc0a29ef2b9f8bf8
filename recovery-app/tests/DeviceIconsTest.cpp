/*
 * Checks how device icons are chosen by rules from the OEM definition, and how the bitmap loader
 * behind them can be swapped. The fixture builds a group of rules, plugs fake volumes and hands
 * DeviceIcons an exporter that returns whatever properties a test has set for a source. Its
 * replacement loader turns the image byte into the bitmap's width, so a test recognises the chosen
 * rule by a number. The loader is shared state outside the fixture, so it is put back after use.
 */
#include "recovery-app/DeviceIcons.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/image.h>
#include <wx/mstream.h>

#include "engine/Kestrix.h"
#include "enginetesting/FakeDeviceManager.h"
#include "framework/Group.h"
#include "framework/OEMError.h"
#include "framework/TranslationVariables.h"
#include "recovery-app/BitmapLoader.h"
#include "testsupport/GuiSession.h"
#include "testsupport/LogCapture.h"

namespace {

using Properties = std::map<std::string, std::string>;

// A rule group: the "Image" value holds one byte, the width of the test bitmap.
struct Rule {
    // Should differ between the rules of a test, as the width is the one thing that tells their
    // icons apart. 0 stands for an empty image value.
    uint8_t icon;
    std::vector<std::pair<std::string, std::string>> conditions;
};

// Bitmaps as wide as the first byte of the image value; an empty value gives none.
class IconsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiSession::start()) GTEST_SKIP() << "no display for bitmaps";
        m_previous = KXApp::setOEMBitmapLoader([](const Value& value) {
            const Variant& image = value.getVariant();
            return image.getSize() ? wxBitmap(wxImage(image.getData()[0], 1)) : wxBitmap();
        });
    }
    void TearDown() override {
        // TearDown runs even after a skipped SetUp. Without a session m_previous was not filled,
        // and restoring it would replace the loader with an empty one.
        if (GuiSession::start()) KXApp::setOEMBitmapLoader(m_previous);
    }

    // Builds "UI/Config/DeviceList/Icons" holding the rules.
    const Group& icons(const std::vector<Rule>& rules) {
        // The group belongs to m_root, so the returned reference holds as long as the fixture.
        // Rules are named by position, Rule0, Rule1 and so on, and the log test relies on these
        // names.
        Group* group = m_root.addGroup("UI")->addGroup("Config")->addGroup("DeviceList")->addGroup("Icons");
        int n = 0;
        for (const Rule& rule : rules) {
            Group* ruleGroup = group->addGroup("Rule" + std::to_string(n++));
            for (const auto& [name, pattern] : rule.conditions) ruleGroup->addValue(name, Variant(pattern));
            ruleGroup->addValue("Image", Variant(&rule.icon, rule.icon ? 1u : 0u));
            ruleGroup->addValue("Order", Variant(int32_t{3}));  // not text: no condition
        }
        return *group;
    }

    // The exporter hands out the properties the test sets per source name.
    DevicePropertyExporter exporter() {
        // The lambda keeps a pointer to the fixture and must not outlive it. Properties are looked
        // up at the time of the call, so a test can change them between two getIcon calls; a
        // source without an entry exports nothing.
        return [this](Translation::Variables& variables, const KX::Source& source) {
            // Lets a test tell a remembered icon from one found by testing the rules again.
            ++exports;
            for (const auto& [name, value] : properties[source.getName() ? source.getName() : ""])
                variables.assign(name, value);
        };
    }

    // A volume source of the fake manager named `id`.
    const KX::Source* source(const std::string& id) {
        // The refresh makes the engine take in the newly plugged volume before it is looked up.
        EngineTesting::FakeDeviceSetup setup;
        setup.identifier = id;
        manager.plugLogical(setup);
        engine->refreshSources();
        return engine->findVolume(id.c_str());
    }

    // Gives 0 for an invalid bitmap, so "no icon" fails a width check instead of asking a bad
    // bitmap for its size.
    static int width(const wxBitmap& bitmap) { return bitmap.IsOk() ? bitmap.GetWidth() : 0; }

    std::map<std::string, Properties> properties;
    int exports = 0;
    EngineTesting::FakeDeviceManager manager;
    // Declared after the manager it is created over, so it is also destroyed before it.
    std::unique_ptr<KX::Kestrix> engine = KX::Kestrix::create(manager);

private:
    Group m_root;
    KXApp::OEMBitmapLoader m_previous;
};

TEST_F(IconsFixture, FirstRuleWhoseConditionsAllMatchGivesTheIcon) {
    DeviceIcons deviceIcons(icons({
        {10, {{"BusType", "^usb$"}}},
        {11, {{"BusType", "usb"}, {"MediaPresent", "true"}}},
        {12, {{"FileName", "."}}},
        {13, {}},                                   // holds for every source
        {14, {}},                                   // never reached
    }), exporter());
    ASSERT_EQ(5u, deviceIcons.getRules().size());
    // The group also holds "Image" and "Order", yet neither counts as a condition.
    EXPECT_EQ(1u, deviceIcons.getRules()[0].getConditions().size());

    struct Case {
        const char* id;
        Properties props;
        int icon;
    };
    // For "LD:usb" the anchored "^usb$" fails on "btUSB", then "usb" and "true" both match, giving
    // 11. "LD:nomedia" passes the bus condition of that rule but fails on the media, has no
    // FileName for the next, and ends at the rule without conditions, 13.
    const Case cases[] = {
        {"LD:usb", {{"BusType", "btUSB"}, {"MediaPresent", "TRUE"}}, 11},  // caseless, found inside
        {"LD:bare", {{"BusType", "usb"}}, 10},
        {"LD:nomedia", {{"BusType", "btUSB"}, {"MediaPresent", "false"}}, 13},
        {"LD:nobus", {{"MediaPresent", "true"}}, 13},                      // missing property fails
        {"LD:image", {{"FileName", "/x.img"}}, 12},
    };
    for (const Case& c : cases) {
        properties[c.id] = c.props;
        EXPECT_EQ(c.icon, width(deviceIcons.getIcon(source(c.id)))) << c.id;
    }
}

TEST_F(IconsFixture, ChosenRuleIsRememberedPerSource) {
    DeviceIcons deviceIcons(icons({{20, {{"MediaPresent", "true"}}}, {21, {{"DeviceClass", "dcLogical"}}}}),
                            exporter());
    properties["LD:card"] = {{"MediaPresent", "true"}, {"DeviceClass", "dcLogical"}};
    const KX::Source* card = source("LD:card");
    const wxBitmap first = deviceIcons.getIcon(card);
    EXPECT_EQ(20, width(first));
    // Both rules hold; after a change only the second would, yet the first stays.
    properties["LD:card"]["MediaPresent"] = "false";
    // Taken after the first lookup, so the later comparison covers the second getIcon call alone.
    const int exportsBefore = exports;
    const wxBitmap again = deviceIcons.getIcon(card);
    EXPECT_EQ(20, width(again));
    EXPECT_TRUE(again.IsSameAs(first));  // a shared copy
    EXPECT_EQ(exportsBefore, exports);   // no rule tested again

    // No rule holds: no icon, and nothing remembered.
    properties["LD:plain"] = {};
    const KX::Source* plain = source("LD:plain");
    EXPECT_FALSE(deviceIcons.getIcon(plain).IsOk());
    properties["LD:plain"] = {{"DeviceClass", "dcLogical"}};
    // A failed search must not be kept: now that the class is known, the same source gets the
    // second rule's icon.
    EXPECT_EQ(21, width(deviceIcons.getIcon(source("LD:plain"))));
}

TEST_F(IconsFixture, NoSourceIsAskedForAsVirtualDevice) {
    // Without a source the device class is the text "3", not the name "dcVirtual", so the first
    // rule fails and the second gives 31. The exporter is not called, as it needs a source to
    // read.
    DeviceIcons deviceIcons(icons({{30, {{"DeviceClass", "dcVirtual"}}}, {31, {{"DeviceClass", "^3$"}}}}), exporter());
    EXPECT_EQ(31, width(deviceIcons.getIcon(nullptr)));
    EXPECT_EQ(0, exports);
    EXPECT_EQ(31, width(deviceIcons.getIcon(nullptr)));
}

TEST_F(IconsFixture, UnreadableImageStillMakesTheRuleHold) {
    // Rule 0 has no conditions and an empty image. It holds all the same and ends the search with
    // no icon; 40 would mean that the search had gone on.
    DeviceIcons deviceIcons(icons({{0, {}}, {40, {}}}), exporter());
    properties["LD:a"] = {};
    EXPECT_FALSE(deviceIcons.getIcon(source("LD:a")).IsOk());
}

TEST_F(IconsFixture, BadRuleStopsTheStartUp) {
    LogCapture log;
    try {
        // The first rule is valid and the second has an unclosed bracket, so one bad pattern is
        // enough to make the constructor throw.
        DeviceIcons deviceIcons(icons({{50, {{"BusType", "usb"}}}, {51, {{"HardwareModel", "card[reader"}}}}),
                                exporter());
        FAIL() << "no error";
    } catch (const OEM::OEMError& error) {
        EXPECT_STREQ("Invalid regex", error.what());
    }
    // The exception text does not say which value is wrong; the log entry gives its full path.
    EXPECT_TRUE(log.contains(Log::llError, "/UI/Config/DeviceList/Icons/Rule1/HardwareModel isn't a valid regex"));

    Group withoutImage("Icons");
    // A rule must have an "Image" value, even when its conditions are fine.
    withoutImage.addGroup("Rule")->addValue("BusType", Variant("usb"));
    EXPECT_THROW(DeviceIcons(withoutImage, exporter()), OEM::OEMError);
}

}  // namespace

namespace {

TEST(BitmapLoaderTest, SwappedLoaderIsUsedAndTheDefaultDecodesImageBytes) {
    if (!GuiSession::start()) GTEST_SKIP() << "no display for bitmaps";
    const Value any("Image", Variant(std::string()));
    // Setting a loader returns the one it replaces, which the end of the test needs to restore it.
    KXApp::OEMBitmapLoader previous = KXApp::setOEMBitmapLoader([](const Value&) { return wxBitmap(wxImage(7, 2)); });
    EXPECT_EQ(7, KXApp::loadOEMBitmap(any).GetWidth());

    // An empty loader brings the toolkit's decoder back.
    const KXApp::OEMBitmapLoader swapped = KXApp::setOEMBitmapLoader({});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(7, swapped(any).GetWidth());
    wxMemoryOutputStream out;
    ASSERT_TRUE(wxImage(5, 3).SaveFile(out, wxBITMAP_TYPE_PNG));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    // The size is passed along because PNG data contains zero bytes and would be cut short if read
    // as C text.
    const Value image("Image", Variant(bytes.data(), static_cast<uint32_t>(bytes.size())));
    const wxBitmap decoded = KXApp::loadOEMBitmap(image);
    ASSERT_TRUE(decoded.IsOk());
    EXPECT_EQ(5, decoded.GetWidth());
    EXPECT_EQ(3, decoded.GetHeight());
    const Value garbage("Image", Variant("not an image", 12));
    EXPECT_FALSE(KXApp::loadOEMBitmap(garbage).IsOk());
    KXApp::setOEMBitmapLoader(previous);
}

}  // namespace
