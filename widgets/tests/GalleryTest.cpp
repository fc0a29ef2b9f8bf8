// Every skinned control over a gradient panel in each of its states, with the
// shared artwork, left as build/widgets-gallery-screenshot.png.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <memory>
#include <vector>

#include "WidgetFixtures.h"
#include "testsupport/GuiSession.h"
#include "widgets/GradientPanel.h"
#include "widgets/StateIndicator.h"
#include "widgets/TransparentBitmap.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"
#include "widgets/WXPushButtonController.h"
#include "widgets/WXToggleButtonController.h"

namespace {

using namespace WidgetFixtures;

const wxColour kText(0x1F, 0x2B, 0x36);
const wxColour kSecondaryText(0x5B, 0x6B, 0x7A);
const wxColour kAccent(0x2A, 0x6F, 0x97);

// Compares two packed RGB colours channel by channel: the shifts 0, 8 and 16 pick the low, middle
// and high byte. The bytes are cast to int before subtracting, since an unsigned difference would
// wrap for a smaller first value. The bound is inclusive: 0x2A6F97 and 0x2A6F9F differ by 8 in the
// low byte, which passes with a tolerance of 8 and fails with 7.
bool near(unsigned a, unsigned b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// Ownership is split here. The toolkit owns the windows, with the controls as children of the
// panel and the panel as a child of the frame, while the fixture owns the controllers attached to
// the buttons. The helpers create children of the panel, so a test has to set it before calling
// them.
class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        // The skip comes before a window exists. TearDown still runs after a skip, which is why it
        // checks the frame for null.
        if (!art("button-primary-normal").IsOk()) GTEST_SKIP() << "rsvg-convert is not installed";
    }
    void TearDown() override {
        // The controllers go first, while the buttons they are attached to still exist. Destroying
        // a top-level window is deferred by the toolkit, so the pump afterwards lets the deletion
        // happen before the next test.
        pushControllers.clear();
        toggleControllers.clear();
        if (frame != nullptr) frame->Destroy();
        GuiSession::pump();
    }

    WXUtils::TransparentButton* pushButton(const char* kind, const wxString& label, const wxColour& text,
                                           const wxColour& disabledText) {
        auto* button = new WXUtils::TransparentButton(panel, wxID_ANY);
        button->SetFont(wxFont(wxFontInfo(9).FaceName("DejaVu Sans")));
        auto controller = std::make_unique<WXUtils::WXPushButtonController>();
        const std::string base = std::string("button-") + kind + "-";
        const wxBitmap normal = art(base + "normal");
        // The same text colour serves normal, hover and pushed, and only disabled has its own. The
        // last two arguments are the middle of the normal picture, raised by one pixel: a picture
        // of 100 by 30 gives 50 and 14.
        controller->setGraphics(normal, art(base + "hover"), art(base + "pushed"), art(base + "disabled"), text, text,
                                text, disabledText, normal.GetWidth() / 2, normal.GetHeight() / 2 - 1);
        controller->setLabel(label);
        controller->attachTo(button);
        // Moving the pointer into the vector does not move the controller itself, so the
        // attachment made above stays valid. Without this the controller would die on return,
        // leaving the button behind.
        pushControllers.push_back(std::move(controller));
        return button;
    }

    WXUtils::TransparentButton* toggleButton(const wxString& label, bool down) {
        auto* button = new WXUtils::TransparentButton(panel, wxID_ANY);
        button->SetFont(wxFont(wxFontInfo(9).FaceName("DejaVu Sans")));
        auto controller = std::make_unique<WXUtils::WXToggleButtonController>();
        // The loop below uses the state number as the index, so the order of these names has to
        // follow the toggle state constants, and tsCount must not exceed the seven entries.
        const char* names[] = {"toggle-up-normal",   "toggle-up-hover",     "toggle-up-pushing", "toggle-down-normal",
                               "toggle-down-hover", "toggle-down-pushing", "toggle-disabled"};
        for (int state = 0; state < WXUtils::tsCount; ++state) {
            controller->setSource(state, art(names[state]));
            controller->setTextColour(state, state == WXUtils::tsDisabled ? wxColour(0x8A, 0x99, 0xA6) : kText);
        }
        controller->setLabel(label);
        controller->setDown(down);
        controller->attachTo(button);
        toggleControllers.push_back(std::move(controller));
        return button;
    }

    // The style goes to the constructor, while font and colour are set afterwards. Callers that
    // pass wxST_NO_AUTORESIZE set a minimum size themselves.
    WXUtils::TransparentText* text(const wxString& label, long style, const wxColour& colour, int points = 9,
                                   bool bold = false) {
        auto* control = new WXUtils::TransparentText(panel, label, wxDefaultSize, style);
        wxFontInfo info(points);
        info.FaceName("DejaVu Sans").Bold(bold);
        control->SetFont(wxFont(info));
        control->SetForegroundColour(colour);
        return control;
    }

    // Released with Destroy() and not with delete, as the toolkit requires for windows. The panel
    // is its child and goes with it.
    wxFrame* frame = nullptr;
    WXUtils::GradientPanel* panel = nullptr;
    std::vector<std::unique_ptr<WXUtils::WXPushButtonController>> pushControllers;
    std::vector<std::unique_ptr<WXUtils::WXToggleButtonController>> toggleControllers;
};

// Works in a fixed order: build and lay out the controls, show the frame, put single buttons into
// their states with synthetic events, grab the screen once it has settled, then sample pixels of
// the saved picture.
TEST_F(GalleryTest, EveryControlInEachStateOverTheGradient) {
    // The real pointer in the screen's corner, off the gallery.
    if (TestSupport::hasTool("xdotool")) TestSupport::runCommand("xdotool mousemove 1279 1023");
    // The frame covers x 0 to 719 and y 480 to 999, so the pointer parked at 1279,1023 is outside
    // it and cannot cause a hover of its own.
    frame = new wxFrame(nullptr, wxID_ANY, "Gallery", wxPoint(0, 480), wxSize(720, 520), wxBORDER_NONE);
    panel = new WXUtils::GradientPanel(frame, "gallery");
    panel->setStartColor(wxColour(0xF5, 0xF8, 0xFB));
    panel->setEndColor(wxColour(0xE3, 0xEA, 0xF1));
    panel->setMode(2);
    auto* column = new wxBoxSizer(wxVERTICAL);

    const auto heading = [&](const char* label) {
        column->Add(text(label, 0, kAccent, 11, true), 0, wxLEFT | wxRIGHT | wxTOP, 12);
    };
    // Takes plain window pointers, so one row can mix control types. The 6 pixels around each
    // control also leave bare gradient beside it, which the corner check at the end samples.
    const auto row = [&](std::vector<wxWindow*> controls) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* control : controls) line->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxALL, 6);
        column->Add(line, 0, wxLEFT | wxRIGHT, 6);
    };

    heading("Push buttons: normal, hover, pushed, disabled");
    std::vector<WXUtils::TransparentButton*> primary;
    std::vector<WXUtils::TransparentButton*> secondary;
    for (const char* label : {"Normal", "Hover", "Pushed", "Disabled"}) {
        primary.push_back(pushButton("primary", label, *wxWHITE, wxColour(0xEE, 0xF2, 0xF5)));
        secondary.push_back(pushButton("secondary", label, kAccent, wxColour(0x8A, 0x99, 0xA6)));
    }
    // The braces hold an iterator pair, not two controls: the vector's range constructor converts
    // each button pointer to a wxWindow pointer.
    row({primary.begin(), primary.end()});
    row({secondary.begin(), secondary.end()});

    heading("Toggle buttons: up, down, up with hover, disabled");
    // The fourth toggle is down and later disabled, so it covers the single disabled picture from
    // the down position. The third is up and gets the hover.
    WXUtils::TransparentButton* toggles[] = {toggleButton("Photos", false), toggleButton("Videos", true),
                                             toggleButton("Audio", false), toggleButton("Other files", true)};
    row({toggles[0], toggles[1], toggles[2], toggles[3]});

    heading("Texts: wrapped, left, centred and right-aligned");
    auto* wrapped = text("A long text wraps at the width it is given: every line breaks after a blank, a comma "
                         "or a full stop, and a line feed\nstarts a new line of its own.",
                         0, kText);
    wrapped->measureText(300);
    auto* pictures = new wxBoxSizer(wxVERTICAL);
    auto* left = text("Left-aligned\nsecond line", wxST_NO_AUTORESIZE, kText);
    auto* centred = text("Centred\nsecond line", wxST_NO_AUTORESIZE | wxALIGN_CENTRE_HORIZONTAL, kSecondaryText);
    auto* right = text("Right-aligned\nsecond line", wxST_NO_AUTORESIZE | wxALIGN_RIGHT, kText);
    // All three get the same 120 by 40 box, so their alignments can be compared by eye in the
    // picture.
    for (WXUtils::TransparentText* t : {left, centred, right}) {
        t->SetMinSize(wxSize(120, 40));
        pictures->Add(t, 0, wxBOTTOM, 4);
    }
    row({wrapped});
    column->Add(pictures, 0, wxLEFT, 12);

    heading("Bitmaps and state indicators");
    auto* off = new WXUtils::TransparentBitmap(panel);
    off->SetBitmap(art("checkbox-off"));
    auto* on = new WXUtils::TransparentBitmap(panel);
    on->SetBitmap(art("checkbox-on"));
    auto* logo = new WXUtils::TransparentBitmap(panel);
    logo->SetBitmap(art("maker-logo"));
    auto* indicator = new WXUtils::StateIndicator();
    indicator->Create(panel, wxID_ANY, "Card inserted");
    indicator->setOnBitmap(art("checkbox-on"));
    indicator->setOffBitmap(art("checkbox-off"));
    indicator->setTransparent(true);
    indicator->setState(true);
    indicator->SetForegroundColour(kText);
    row({off, on, logo, indicator});

    panel->SetSizer(column);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    frame->SetSizer(frameSizer);
    frame->Layout();
    frame->Show();
    frame->Raise();
    // Lets the show and size events run first, because the mouse positions below are computed from
    // the buttons' laid-out sizes.
    GuiSession::pump();

    // The states: hover by entering, pushed by holding the left button, disabled.
    for (WXUtils::TransparentButton* button : {primary[1], secondary[1], toggles[2]}) {
        mouse(button, wxEVT_ENTER_WINDOW, wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
    }
    for (WXUtils::TransparentButton* button : {primary[2], secondary[2]}) {
        const wxPoint centre(button->GetSize().x / 2, button->GetSize().y / 2);
        mouse(button, wxEVT_ENTER_WINDOW, centre);
        mouse(button, wxEVT_LEFT_DOWN, centre, true);
        // Gives up the capture without sending a button-up event, so the button stays pressed for
        // the picture while the mouse is free for the next button.
        if (button->HasCapture()) button->ReleaseMouse();
    }
    for (WXUtils::TransparentButton* button : {primary[3], secondary[3], toggles[3]}) button->Disable();
    EXPECT_EQ(WXUtils::ButtonState::Pressed, primary[2]->getShownState());
    EXPECT_EQ(WXUtils::ButtonState::Current, primary[1]->getShownState());

    // The grab starts at the panel's own origin, so positions relative to the panel can be used
    // directly as pixel positions in the shot.
    const wxRect area(panel->GetScreenPosition(), panel->GetSize());
    wxBitmap shot(area.width, area.height, 24);
    // The window may not be on the screen at once, so this repaints and grabs until the pixel at
    // 2,2 is close to the gradient's start colour. It gives up after 50 tries, at least a second
    // of sleeping; the last shot is then still saved and judged by the checks below.
    for (int attempt = 0; attempt < 50; ++attempt) {
        panel->Refresh();
        panel->Update();
        GuiSession::pump();
        wxMilliSleep(20);
        shot = GuiSession::grabScreen(area);
        if (near(GuiSession::pixel(shot, 2, 2), 0xF5F8FB, 6)) break;
    }
    ASSERT_TRUE(shot.SaveFile(KX_BUILD_DIR "/widgets-gallery-screenshot.png", wxBITMAP_TYPE_PNG));

    // Rounded corners show the gradient, not black; the inside shows the art.
    for (WXUtils::TransparentButton* button : {primary[0], secondary[0], toggles[0]}) {
        const wxPoint at = button->GetPosition();
        const unsigned corner = GuiSession::pixel(shot, at.x, at.y);
        // The comparison pixel lies three to the left, within the row's 6-pixel border, and in the
        // same pixel row, so a top-to-bottom gradient has the same colour at both places.
        EXPECT_TRUE(near(corner, GuiSession::pixel(shot, at.x - 3, at.y), 10)) << std::hex << corner;
    }
    // Six pixels in from both sides is past the rounded corner and still clear of the label in the
    // middle.
    const wxPoint inside = primary[0]->GetPosition() + wxPoint(6, 6);
    EXPECT_TRUE(near(GuiSession::pixel(shot, inside.x, inside.y), 0x2A6F97, 8));
}

}  // namespace
