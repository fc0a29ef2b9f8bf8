/*
 * Checks the push and toggle button controllers against real buttons in a small frame. A test
 * fills the in-memory skin store with one-colour images, reads them into a controller, sends mouse
 * or key events to a button and then identifies the image in each slot by its colour. Controllers
 * are locals of the test bodies, so they detach from the buttons before TearDown destroys the
 * frame. Some tests attach before reading the skin and others after, as both orders have to
 * publish the images.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <string>

#include "WidgetFixtures.h"
#include "framework/Group.h"
#include "framework/OEMBlockStore.h"
#include "testsupport/GuiSession.h"
#include "testsupport/SkinImages.h"
#include "widgets/LabelRendering.h"
#include "widgets/TransparentButton.h"
#include "widgets/WXPushButtonController.h"
#include "widgets/WXToggleButtonController.h"

namespace {

using WXUtils::ButtonState;
using namespace WidgetFixtures;

unsigned rgb(const wxBitmap& bitmap) {
    // Samples the middle column near the top edge. The result reads as 0xRRGGBB, so (0, 200, 0)
    // gives 0x00C800.
    return GuiSession::pixel(bitmap, bitmap.GetWidth() / 2, 1);
}

class ButtonControllersTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        frame = new wxFrame(nullptr, wxID_ANY, "controllers", wxDefaultPosition, wxSize(300, 200));
        panel = new wxPanel(frame);
        button = new WXUtils::TransparentButton(panel, 100);
        other = new WXUtils::TransparentButton(panel, 101);
        button->SetSize(0, 0, 40, 20);
        other->SetSize(50, 0, 40, 20);
        frame->Show();
    }
    void TearDown() override {
        // SetUp can stop before the frame exists. Destroying the frame also deletes the panel and
        // both buttons, which are its descendants.
        if (frame != nullptr) frame->Destroy();
        // wxWidgets delays the deletion of a top-level window, so pending events get a chance to
        // run here.
        GuiSession::pump();
    }
    Group& skin() { return store.getRoot(); }
    void image(const char* name, unsigned char r, unsigned char g, unsigned char b) {
        // The images have the 40 x 20 size of the buttons.
        skin().addValue(name, pngVariant(40, 20, r, g, b));
    }
    // Reads from the first button unless another one is given.
    unsigned slot(ButtonState state, WXUtils::TransparentButton* which = nullptr) {
        return rgb((which ? which : button)->getStateBitmap(state));
    }

    OEMBlockStore store;
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    WXUtils::TransparentButton* button = nullptr;
    WXUtils::TransparentButton* other = nullptr;
};

TEST_F(ButtonControllersTest, PushSkinKeysAndTheirDefaults) {
    image("Default", 10, 10, 10);
    image("Hover", 0, 200, 0);
    skin().addValue("NormalTextColor", Variant(int32_t(0x00FF0000)));  // blue: red is the low byte
    // These two values have the wrong type: the colour then reads as white and the vertical text
    // centre as -1, where a missing hover colour gets its own default of 221.
    skin().addValue("PushingTextColor", Variant("not a number"));
    skin().addValue("TextCenterY", Variant("x"));
    WXUtils::WXPushButtonController controller;
    WXUtils::readPushButtonGraphics(skin(), controller);
    EXPECT_EQ(wxColour(0, 0, 255), controller.getTextColour(0));
    EXPECT_EQ(wxColour(221, 221, 221), controller.getTextColour(1)) << "hover default";
    EXPECT_EQ(*wxWHITE, controller.getTextColour(2)) << "not an int32: white";
    EXPECT_EQ(*wxBLACK, controller.getTextColour(3));
    EXPECT_EQ(wxPoint(20, -1), controller.getTextCenter());

    // Attached after the skin was read, so attaching alone has to fill the slots.
    controller.attachTo(button);
    EXPECT_EQ(0x0A0A0Au, slot(ButtonState::Normal));
    EXPECT_EQ(0x0A0A0Au, slot(ButtonState::Pressed)) << "the native pressed state shows the normal look";
    EXPECT_EQ(0x00C800u, slot(ButtonState::Current));
    // The skin has no Disabled image.
    EXPECT_EQ(0x0A0A0Au, slot(ButtonState::Disabled)) << "falls back to Default";
}

TEST_F(ButtonControllersTest, PushWithoutDefaultOrDisabledLeavesTheDisabledSlot) {
    image("Normal", 1, 2, 3);
    // Set by hand before the controller is attached, to show that reading a skin with neither
    // Default nor Disabled leaves this slot as it was.
    button->SetBitmapDisabled(GuiSession::solidBitmap(40, 20, wxColour(9, 9, 9)));
    WXUtils::WXPushButtonController controller;
    controller.attachTo(button);
    WXUtils::readPushButtonGraphics(skin(), controller);
    EXPECT_EQ(0x010203u, slot(ButtonState::Normal));
    EXPECT_EQ(0x090909u, slot(ButtonState::Disabled));
    // Without a Hover image the hover slot stays unset.
    EXPECT_FALSE(button->getStateBitmap(ButtonState::Current).IsOk());
}

TEST_F(ButtonControllersTest, PushedLookFollowsTheMouse) {
    image("Normal", 0, 0, 100);
    image("Hover", 0, 100, 0);
    image("Pushing", 100, 0, 0);
    WXUtils::WXPushButtonController controller;
    controller.attachTo(button);
    WXUtils::readPushButtonGraphics(skin(), controller);
    // The steps run in order on one controller, each starting from the state the previous one
    // left. The button is 40 wide, so x 80 is outside it.
    const struct {
        const char* what;
        wxEventType type;
        wxPoint at;
        bool pushed;
    } steps[] = {
        {"enter", wxEVT_ENTER_WINDOW, {20, 10}, false}, {"press", wxEVT_LEFT_DOWN, {20, 10}, true},
        {"leave", wxEVT_MOTION, {80, 10}, false},       {"release outside", wxEVT_LEFT_UP, {80, 10}, false},
        {"come back", wxEVT_MOTION, {20, 10}, false},   {"press again", wxEVT_LEFT_DOWN, {20, 10}, true},
        {"release", wxEVT_LEFT_UP, {20, 10}, false},
    };
    for (const auto& step : steps) {
        // The last argument tells whether the left button is held during the event.
        mouse(button, step.type, step.at, step.type == wxEVT_LEFT_DOWN || step.type == wxEVT_MOTION);
        EXPECT_EQ(step.pushed, controller.isPushed()) << step.what;
        // While pushed, Normal and Current both show the Pushing image, so hovering makes no
        // difference.
        EXPECT_EQ(step.pushed ? 0x640000u : 0x000064u, slot(ButtonState::Normal)) << step.what;
        EXPECT_EQ(step.pushed ? 0x640000u : 0x006400u, slot(ButtonState::Current)) << step.what;
    }
}

TEST_F(ButtonControllersTest, DisabledAncestorBlocksThePush) {
    image("Default", 0, 0, 100);
    WXUtils::WXPushButtonController push;
    WXUtils::WXToggleButtonController toggle;
    push.attachTo(button);
    toggle.attachTo(other);
    WXUtils::readPushButtonGraphics(skin(), push);
    // The buttons themselves stay enabled. wxWindow::IsEnabled also takes the parents into
    // account, and the controllers have to follow that answer.
    panel->Disable();
    // The button drops the press itself: send it to the controllers directly too.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    push.OnLeftDown(down);
    toggle.OnLeftDown(down);
    wxMouseEvent up(wxEVT_LEFT_UP);
    // The press was refused, so this release finds none pending and must not flip the toggle.
    toggle.OnLeftUp(up);
    EXPECT_FALSE(push.isPushed());
    EXPECT_FALSE(toggle.isDown());
    wxKeyEvent space(wxEVT_KEY_DOWN);
    // The key code is set by hand because the event is built directly and not by the toolkit.
    space.m_keyCode = WXK_SPACE;
    toggle.OnKeyDown(space);
    EXPECT_FALSE(toggle.isDown());
}

TEST_F(ButtonControllersTest, AttachingElsewhereLeavesTheFirstButton) {
    image("Default", 0, 0, 100);
    image("Pushing", 100, 0, 0);
    WXUtils::WXPushButtonController controller;
    controller.attachTo(button);
    WXUtils::readPushButtonGraphics(skin(), controller);
    mouse(button, wxEVT_ENTER_WINDOW, wxPoint(20, 10));
    mouse(button, wxEVT_LEFT_DOWN, wxPoint(20, 10), true);
    EXPECT_TRUE(controller.isPushed());
    // Moves the controller in the middle of a push: the pushed state has to end with the old
    // button.
    controller.attachTo(other);
    EXPECT_FALSE(controller.isPushed());
    // Ends the press still pending on the first button, so that the next one is a new press.
    mouse(button, wxEVT_LEFT_UP, wxPoint(20, 10));
    mouse(button, wxEVT_ENTER_WINDOW, wxPoint(20, 10));
    mouse(button, wxEVT_LEFT_DOWN, wxPoint(20, 10), true);
    EXPECT_FALSE(controller.isPushed()) << "no handler left on the first button";
    mouse(button, wxEVT_LEFT_UP, wxPoint(20, 10));
    // The second button shows the normal blue image and not the red pushed one.
    EXPECT_EQ(0x000064u, slot(ButtonState::Normal, other));
}

// Text drawn over transparent corners must not make them opaque or black.
TEST_F(ButtonControllersTest, LabelKeepsAlphaAndMask) {
    // Runs once for each way a bitmap can carry transparency, an alpha channel and a mask.
    for (bool masked : {false, true}) {
        const wxBitmap source = cornered(60, 24, wxColour(0x2A, 0x6F, 0x97), 6, masked);
        wxBitmap bitmap = source;
        WXUtils::WXPushButtonController::renderLabel(bitmap, "WWWWWWWWWW", *wxWHITE, -5, 0, wxFont());
        ASSERT_TRUE(bitmap.IsOk());
        // Points (1, 1) and (58, 22) lie in opposite corners of the 60 x 24 image and have to stay
        // transparent, while the centre stays opaque.
        EXPECT_EQ(0, alphaAt(bitmap, 1, 1)) << masked;
        EXPECT_EQ(0, alphaAt(bitmap, 58, 22)) << masked;
        EXPECT_EQ(255, alphaAt(bitmap, 30, 12)) << masked;
        EXPECT_NE(0u, GuiSession::pixel(bitmap, 10, 20)) << masked << ": no black fill shows";
        // Some text was drawn.
        bool white = false;
        // Searches an inner area away from the corners and stops at the first pure white pixel,
        // the colour of the text.
        for (int x = 6; x < 54 && !white; ++x)
            for (int y = 6; y < 18 && !white; ++y) white = GuiSession::pixel(bitmap, x, y) == 0xFFFFFFu;
        EXPECT_TRUE(white) << masked;
    }
}

TEST_F(ButtonControllersTest, EmptyLabelPublishesTheSourcesUnchanged) {
    const wxBitmap source = cornered(40, 20, *wxRED, 4);
    WXUtils::WXPushButtonController controller;
    controller.setGraphics(source, source, source, source, *wxBLACK, *wxBLACK, *wxBLACK, *wxBLACK, 20, 10);
    controller.attachTo(button);
    // IsSameAs compares the shared data and not the pixels, so it holds only if the source itself
    // was installed without redrawing. A label forces a new bitmap.
    EXPECT_TRUE(button->getStateBitmap(ButtonState::Normal).IsSameAs(source));
    controller.setLabel("Go");
    EXPECT_FALSE(button->getStateBitmap(ButtonState::Normal).IsSameAs(source));
}

// Adds a font group in which only the size varies, so a test can tell from the point size which
// group was used.
Group& fontGroup(Group& parent, const std::string& name, int size) {
    Group* group = parent.addGroup(name);
    group->addValue("Name", Variant(""));
    group->addValue("Size", Variant(int32_t(size)));
    group->addValue("Bold", Variant(false));
    group->addValue("Italics", Variant(false));
    group->addValue("Underline", Variant(false));
    return *group;
}

// The sizes follow the state order: three Up states, three Down states, then Disabled.
TEST_F(ButtonControllersTest, ToggleFontFallbacks) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, int>> groups;
        int sizes[WXUtils::tsCount];  // 0: the default (invalid) font
    } cases[] = {
        {"none", {}, {0, 0, 0, 0, 0, 0, 0}},
        {"Font only", {{"Font", 11}}, {11, 11, 11, 11, 11, 11, 11}},
        {"UpFont and Font", {{"UpFont", 12}, {"Font", 11}}, {12, 12, 12, 11, 11, 11, 11}},
        {"DownFont, not for Disabled", {{"DownFont", 13}}, {0, 0, 0, 13, 13, 13, 0}},
        {"own beats all", {{"DownHoverFont", 14}, {"DisabledFont", 15}, {"DownFont", 13}, {"Font", 11}},
         {11, 11, 11, 13, 14, 13, 15}},
    };
    for (const auto& c : cases) {
        // A new store for each case keeps the groups of earlier cases from being found.
        OEMBlockStore oem;
        for (const auto& [name, size] : c.groups) fontGroup(oem.getRoot(), name, size);
        WXUtils::WXToggleButtonController controller;
        WXUtils::readToggleButtonGraphics(controller, oem.getRoot());
        for (int state = 0; state < WXUtils::tsCount; ++state) {
            const wxFont& font = controller.getFont(state);
            if (c.sizes[state] == 0) {
                EXPECT_FALSE(font.IsOk()) << c.what << " " << WXUtils::toggleStateName(state);
            } else {
                ASSERT_TRUE(font.IsOk()) << c.what << " " << WXUtils::toggleStateName(state);
                EXPECT_EQ(c.sizes[state], font.GetPointSize()) << c.what << " " << WXUtils::toggleStateName(state);
            }
        }
    }
    // With seven states the valid numbers are 0 to 6, so 7 and -1 are the nearest values outside.
    EXPECT_STREQ("Unknown", WXUtils::toggleStateName(7));
    EXPECT_STREQ("Unknown", WXUtils::toggleStateName(-1));
}

TEST_F(ButtonControllersTest, ToggleFlipsOnClicksAndKeysButNotAfterLeaving) {
    // The red value names the image: a slot reading 0x040000 holds DownNormal.
    const struct {
        const char* name;
        unsigned char r, g, b;
    } images[] = {{"UpNormal", 1, 0, 0}, {"UpHover", 2, 0, 0}, {"UpPushing", 3, 0, 0}, {"DownNormal", 4, 0, 0},
                  {"DownHover", 5, 0, 0}, {"DownPushing", 6, 0, 0}, {"Disabled", 7, 0, 0}};
    for (const auto& i : images) image(i.name, i.r, i.g, i.b);
    // The word itself is not parsed: any value that is not an int32 gives white.
    skin().addValue("UpNormalTextColor", Variant("white"));
    WXUtils::WXToggleButtonController controller;
    controller.attachTo(button);
    WXUtils::readToggleButtonGraphics(controller, skin());
    EXPECT_EQ(*wxWHITE, controller.getTextColour(WXUtils::tsUpNormal));
    bool downInClick = false;
    // Records the toggle state as the click handler sees it, to check that the flip comes before
    // the click.
    ClickCounter clicks(panel, [&] { downInClick = controller.isDown(); });

    const auto click = [&] {
        mouse(button, wxEVT_ENTER_WINDOW, wxPoint(20, 10));
        mouse(button, wxEVT_LEFT_DOWN, wxPoint(20, 10), true);
        EXPECT_TRUE(controller.isPressing());
        // The state has not flipped yet during the press, so the image belongs to the old state:
        // DownPushing if it was down, UpPushing if it was up.
        EXPECT_EQ(controller.isDown() ? 0x060000u : 0x030000u, slot(ButtonState::Current));
        mouse(button, wxEVT_LEFT_UP, wxPoint(20, 10));
    };
    click();
    EXPECT_TRUE(controller.isDown());
    EXPECT_TRUE(downInClick) << "the owner reads the new state in its click handler";
    EXPECT_EQ(0x040000u, slot(ButtonState::Normal));
    EXPECT_EQ(0x050000u, slot(ButtonState::Current));
    EXPECT_EQ(0x070000u, slot(ButtonState::Disabled));

    // Press, leave, come back and release: no flip.
    mouse(button, wxEVT_LEFT_DOWN, wxPoint(20, 10), true);
    // x 90 lies outside the 40-pixel button, which cancels the press.
    mouse(button, wxEVT_MOTION, wxPoint(90, 10), true);
    EXPECT_FALSE(controller.isPressing());
    mouse(button, wxEVT_MOTION, wxPoint(20, 10), true);
    mouse(button, wxEVT_LEFT_UP, wxPoint(20, 10));
    EXPECT_TRUE(controller.isDown());

    // Space and Enter flip before the click arrives.
    key(button, WXK_SPACE);
    EXPECT_FALSE(controller.isDown());
    EXPECT_FALSE(downInClick);
    // The state is up after Space, so Return has to bring it down again and the click handler has
    // to see that.
    key(button, WXK_RETURN);
    EXPECT_TRUE(controller.isDown());
    EXPECT_TRUE(downInClick);
    EXPECT_EQ(0x040000u, slot(ButtonState::Normal));

    // Setting the state from code changes the images too, without a click.
    controller.setDown(false);
    EXPECT_EQ(0x010000u, slot(ButtonState::Normal));
}

TEST_F(ButtonControllersTest, ToggleWithOnlyNormalImagesChangesNothingWhilePressing) {
    image("UpNormal", 1, 0, 0);
    image("DownNormal", 4, 0, 0);
    WXUtils::WXToggleButtonController controller;
    controller.attachTo(button);
    WXUtils::readToggleButtonGraphics(controller, skin());
    mouse(button, wxEVT_ENTER_WINDOW, wxPoint(20, 10));
    mouse(button, wxEVT_LEFT_DOWN, wxPoint(20, 10), true);
    // There is no UpPushing image, so the press leaves the normal image in place.
    EXPECT_EQ(0x010000u, slot(ButtonState::Normal));
    EXPECT_FALSE(button->getStateBitmap(ButtonState::Current).IsOk());
    mouse(button, wxEVT_LEFT_UP, wxPoint(20, 10));
    // The flip still happens and brings in the DownNormal image.
    EXPECT_EQ(0x040000u, slot(ButtonState::Normal));
    controller.setLabel("");
    // With an empty label the shown bitmap is the source itself, not a redrawn copy.
    EXPECT_TRUE(controller.getShown(WXUtils::tsDownNormal).IsSameAs(controller.getSource(WXUtils::tsDownNormal)));
}

}  // namespace
