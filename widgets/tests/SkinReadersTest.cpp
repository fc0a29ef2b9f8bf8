/*
 * Turns values of skin groups into bitmaps, fonts, button pictures, image lists and animations,
 * and checks what comes back for good and bad input. Unusable images give an invalid object, a
 * false result or a fallback picture, whereas a missing font value throws. Font sizes depend on a
 * replaceable resolution source, which the fixture resets after each test.
 */
#include "widgets/SkinReaders.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/frame.h>

#include <memory>

#include "testsupport/SkinImages.h"
#include "framework/Group.h"
#include "framework/OEMError.h"
#include "testsupport/GuiSession.h"
#include "testsupport/LogCapture.h"
#include "widgets/ScreenResolution.h"

namespace {

class SkinReadersTest : public ::testing::Test {
protected:
    void SetUp() override { KX_REQUIRE_GUI(); }
    // The source is not part of the fixture object, so a resolution set by one test would
    // otherwise carry over into the next.
    void TearDown() override { WXUtils::setScreenResolutionSource({}); }

    static void setDpi(int x, int y) {
        // Captures by value, because the function is kept and called after setDpi() has returned.
        WXUtils::setScreenResolutionSource([x, y] { return wxSize(x, y); });
    }

    // A complete font group: face, size 10, nothing bold.
    static std::unique_ptr<Group> fontGroup() {
        // These five are the required values. SizeWin is left out because it is optional, and
        // tests that need it add it themselves.
        auto group = std::make_unique<Group>("Font");
        group->addValue("Name", Variant("DejaVu Sans"));
        group->addValue("Size", Variant(int32_t(10)));
        group->addValue("Bold", Variant(false));
        group->addValue("Italics", Variant(false));
        group->addValue("Underline", Variant(false));
        return group;
    }
};

TEST_F(SkinReadersTest, LoadBitmapDecodesPngBytes) {
    Group group("Skin");
    const Value* value = group.addValue("Image", pngVariant(7, 5, 0x10, 0x80, 0xF0));
    const wxBitmap bitmap = WXUtils::loadBitmap(*value);
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(bitmap.GetWidth(), 7);
    EXPECT_EQ(bitmap.GetHeight(), 5);
    EXPECT_EQ(GuiSession::pixel(bitmap, 3, 2), 0x1080F0u);
}

// The bad inputs fail at different depths: no bytes, a signature that goes wrong after its first
// four bytes, a real header with half the data, and variants that are not bytes at all. A text is
// not taken as a file name to open. None of them may write to the log.
TEST_F(SkinReadersTest, LoadBitmapGivesAnInvalidBitmapForAnythingElse) {
    const std::vector<uint8_t> png = solidPng(4, 4, 1, 2, 3);
    const uint8_t garbage[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char* name;
        Variant variant;
    } cases[] = {
        {"empty bytes", Variant(nullptr, 0)},
        {"garbage", Variant(garbage, sizeof garbage)},
        {"truncated PNG", Variant(png.data(), static_cast<uint32_t>(png.size() / 2))},
        {"file name as text", Variant("splash.png")},
        {"integer", Variant(int32_t(42))},
    };
    Group group("Skin");
    LogCapture log;
    for (const Case& c : cases) {
        const Value* value = group.addValue(c.name, c.variant);
        EXPECT_FALSE(WXUtils::loadBitmap(*value).IsOk()) << c.name;
    }
    EXPECT_TRUE(log.lines().empty());
}

// The size is multiplied by 96 over the vertical resolution and truncated: 10 at 120 dpi gives 8,
// and 10 at 144 dpi gives 6.67, so 6.
TEST_F(SkinReadersTest, LoadFontScalesByTheVerticalResolution) {
    struct Case {
        int dpiX, dpiY, size, expected;
    } cases[] = {
        {96, 96, 10, 10},  {120, 120, 10, 8}, {144, 144, 10, 6}, {192, 192, 10, 5},
        {96, 120, 10, 8},  // only the vertical resolution counts
        {120, 96, 10, 10},
        {144, 144, 11, 7},  // 11 / 1.5 truncated
    };
    for (const Case& c : cases) {
        setDpi(c.dpiX, c.dpiY);
        auto group = fontGroup();
        group->getValue("Size").getVariant().setInt32(c.size);
        const wxFont font = WXUtils::loadFont(*group);
        ASSERT_TRUE(font.IsOk());
        EXPECT_EQ(font.GetPointSize(), c.expected) << c.dpiX << "x" << c.dpiY << " size " << c.size;
    }
}

// SizeWin takes precedence over Size: the group holds 14 and 10, and the font gets 14.
TEST_F(SkinReadersTest, LoadFontTakesSizeWinAndTheTypedSwitches) {
    setDpi(96, 96);
    auto group = fontGroup();
    group->addValue("SizeWin", Variant(int32_t(14)));
    group->getValue("Bold").getVariant().setBool(true);
    group->getValue("Underline").getVariant().setBool(true);
    wxFont font = WXUtils::loadFont(*group);
    EXPECT_EQ(font.GetPointSize(), 14);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_TRUE(font.GetUnderlined());
    EXPECT_EQ(font.GetFaceName(), "DejaVu Sans");

    // Only a boolean true counts: an integer 1 is not bold.
    auto typed = fontGroup();
    // Removed first, so that the integer is the only value under this name and the boolean false
    // cannot be the one found.
    typed->removeValue("Bold");
    typed->addValue("Bold", Variant(int32_t(1)));
    typed->getValue("Italics").getVariant().setBool(true);
    font = WXUtils::loadFont(*typed);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_ITALIC);
}

// A size that is not an integer counts as -1, the toolkit's default size; at
// 120 dpi it would scale to an unreadable 0 points.
TEST_F(SkinReadersTest, SizeWinOfAnotherTypeGivesTheDefaultSize) {
    // Asks the toolkit for its default instead of fixing a number, since it depends on the
    // system's settings.
    const int defaultSize = wxFont(-1, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL).GetPointSize();
    for (int dpi : {96, 120, 144}) {
        setDpi(dpi, dpi);
        auto group = fontGroup();
        // A size of 30 would show if the reader fell back to Size when SizeWin has the wrong type.
        // Parsing the text would give 12 at 96 dpi.
        group->getValue("Size").getVariant().setInt32(30);
        group->addValue("SizeWin", Variant("12"));
        const wxFont font = WXUtils::loadFont(*group);
        ASSERT_TRUE(font.IsOk()) << dpi;
        EXPECT_EQ(font.GetPointSize(), defaultSize) << dpi;
    }
}

// The face is replaced by one the toolkit has, but the requested size is kept and the font stays
// valid.
TEST_F(SkinReadersTest, LoadFontLeavesAnUnknownFaceToTheToolkit) {
    setDpi(96, 96);
    auto group = fontGroup();
    group->getValue("Name").getVariant().setString("Tahoma Nonexistent Skin Face");
    const wxFont font = WXUtils::loadFont(*group);
    ASSERT_TRUE(font.IsOk());
    EXPECT_NE(font.GetFaceName(), "Tahoma Nonexistent Skin Face");
    EXPECT_EQ(font.GetPointSize(), 10);
}

TEST_F(SkinReadersTest, LoadFontNeedsEveryRequiredValue) {
    for (const char* name : {"Name", "Size", "Bold", "Italics", "Underline"}) {
        auto group = fontGroup();
        group->removeValue(name);
        // A new capture for each round, so a name logged for an earlier missing value cannot
        // satisfy this check. The reader has to log the name as well as throw.
        LogCapture log;
        EXPECT_THROW(WXUtils::loadFont(*group), OEM::OEMError) << name;
        EXPECT_TRUE(log.contains(name)) << name;
    }
}

TEST_F(SkinReadersTest, ButtonBitmapsFallBackToDefault) {
    wxFrame frame(nullptr, wxID_ANY, "buttons");
    auto* button = new wxBitmapButton(&frame, wxID_ANY, wxBitmap(4, 4));
    Group group("Button");
    group.addValue("Default", pngVariant(6, 6, 255, 0, 0));
    // The result counts pictures that were loaded, not states that were set: Default alone gives 1
    // although three states show it.
    EXPECT_EQ(WXUtils::loadButtonBitmaps(group, *button), 1);
    for (const wxBitmap& bitmap : {button->GetBitmapCurrent(), button->GetBitmapPressed(), button->GetBitmapFocus()}) {
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(GuiSession::pixel(bitmap, 2, 2), 0xFF0000u);
    }

    // Each state of its own, and a broken one that falls back.
    group.addValue("Disabled", pngVariant(6, 6, 0, 0, 255));
    group.addValue("Hover", pngVariant(6, 6, 0, 255, 0));
    const uint8_t garbage[] = {1, 2, 3};
    group.addValue("Selected", Variant(garbage, sizeof garbage));
    // Default, Disabled and Hover decode, which makes 3. The broken Selected is not counted, and
    // the pressed state takes the red default picture.
    EXPECT_EQ(WXUtils::loadButtonBitmaps(group, *button), 3);
    EXPECT_EQ(GuiSession::pixel(button->GetBitmapDisabled(), 1, 1), 0x0000FFu);
    EXPECT_EQ(GuiSession::pixel(button->GetBitmapCurrent(), 1, 1), 0x00FF00u);
    EXPECT_EQ(GuiSession::pixel(button->GetBitmapPressed(), 1, 1), 0xFF0000u);
}

// A missing value and an undecodable one both return false and leave the control's 2-pixel bitmap
// in place. Only the valid image replaces it.
TEST_F(SkinReadersTest, StaticBitmapOnlyFromAValidImage) {
    wxFrame frame(nullptr, wxID_ANY, "bitmaps");
    auto* control = new wxStaticBitmap(&frame, wxID_ANY, wxBitmap(2, 2));
    Group group("Item");
    EXPECT_FALSE(WXUtils::loadStaticBitmap(group, *control));
    group.addValue("Image", Variant("not an image"));
    EXPECT_FALSE(WXUtils::loadStaticBitmap(group, *control));
    EXPECT_EQ(control->GetBitmap().GetWidth(), 2);

    Group good("Item");
    good.addValue("Image", pngVariant(9, 3, 0, 0, 0));
    EXPECT_TRUE(WXUtils::loadStaticBitmap(good, *control));
    EXPECT_EQ(control->GetBitmap().GetWidth(), 9);
}

// The map names the wanted images and receives their positions. Starting at 99 shows that each
// entry is overwritten: 0 and 1 for the images found, -1 for the missing one. A missing image
// makes the result false but does not stop the others from loading.
TEST_F(SkinReadersTest, ImageListFillsWhatItCanAndReportsTheRest) {
    wxImageList list(8, 8);
    Group group("Icons");
    group.addValue("Card", pngVariant(8, 8, 1, 1, 1));
    group.addValue("Disk", pngVariant(8, 8, 2, 2, 2));
    std::map<std::string, int> indices{{"Card", 99}, {"Disk", 99}, {"Missing", 99}};
    EXPECT_FALSE(WXUtils::loadImageList(list, indices, group));
    EXPECT_EQ(indices["Card"], 0);
    EXPECT_EQ(indices["Disk"], 1);
    EXPECT_EQ(indices["Missing"], -1);
    EXPECT_EQ(list.GetImageCount(), 2);

    // Only the result is checked here, as the list already holds two images from the first call.
    std::map<std::string, int> present{{"Card", 99}, {"Disk", 99}};
    EXPECT_TRUE(WXUtils::loadImageList(list, present, group));
}

// The first case has a correct GIF signature but ends two bytes after it; the second is text that
// looks like a file name. Neither gives a usable animation.
TEST_F(SkinReadersTest, AnimationOfGarbageIsEmpty) {
    Group group("Anim");
    const uint8_t garbage[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    EXPECT_FALSE(WXUtils::loadAnimation(*group.addValue("Animation", Variant(garbage, sizeof garbage))).IsOk());
    EXPECT_FALSE(WXUtils::loadAnimation(*group.addValue("Text", Variant("x.gif"))).IsOk());
}

}  // namespace
