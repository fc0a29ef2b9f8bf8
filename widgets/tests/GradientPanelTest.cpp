/*
 * Checks the gradient panel both off screen and on it. Most painting tests set a mode, let the
 * panel paint into a pre-filled bitmap and compare single pixels, which needs no visible window.
 * The last one shows the panel with child controls and samples a grab of the screen. The fixture's
 * red, blue and background colours are far apart, so a sample tells start, end, plain fill and
 * unpainted apart.
 */
#include "widgets/GradientPanel.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <memory>

#include "testsupport/GuiSession.h"
#include "widgets/StateIndicator.h"

namespace {

// Has to stay equal to the brush colour in paint(), written there as 0x12, 0x34, 0x56. A pixel
// that still has this value was not painted.
constexpr unsigned kUntouched = 0x123456;

// The panel's gradient painted into a fresh bitmap pre-filled with kUntouched.
wxBitmap paint(const WXUtils::GradientPanel& panel, int width, int height) {
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(0x12, 0x34, 0x56)));
    dc.Clear();
    panel.paintGradient(dc, wxRect(0, 0, width, height));
    // The bitmap must be taken out of the device context before it is handed on and read.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The tolerance of 24 allows for rounding and small shifts of the gradient. Red to blue over 20
// rows changes a channel by about 13 per row, so a sample may be one row off but not two.
bool near(unsigned actual, unsigned expected) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 24) return false;
    }
    return true;
}

class GradientPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        frame = new wxFrame(nullptr, wxID_ANY, "gradient");
        panel = new WXUtils::GradientPanel(frame, "footer");
        // Differs from both gradient ends, so the plain fill expected of mode 0 cannot be mistaken
        // for a gradient.
        panel->SetBackgroundColour(wxColour(0x40, 0x80, 0xC0));
        panel->setStartColor(*wxRED);
        panel->setEndColor(*wxBLUE);
    }
    void TearDown() override {
        if (frame != nullptr) frame->Destroy();
        GuiSession::pump();
    }

    wxFrame* frame = nullptr;
    WXUtils::GradientPanel* panel = nullptr;
};

// The first panel is only default-constructed, without a parent, to read the initial values. The
// id and name come from the fixture's panel, built with the parent constructor.
TEST_F(GradientPanelTest, StartsWhiteToBlackInModeZeroWithItsId) {
    WXUtils::GradientPanel fresh;
    EXPECT_EQ(fresh.getMode(), 0);
    EXPECT_EQ(fresh.getStartColor(), *wxWHITE);
    EXPECT_EQ(fresh.getEndColor(), *wxBLACK);
    EXPECT_EQ(panel->GetId(), 10007);
    EXPECT_EQ(panel->GetName(), "footer");
}

// Mode 0 fills with the background colour, 1 runs left to right, 2 top to bottom, and 3 and 4 go
// to the end colour and back. The unknown modes 7 and -1 paint nothing, yet getMode() still
// returns them.
TEST_F(GradientPanelTest, ModesPaintTheirGradients) {
    const unsigned red = 0xFF0000;
    const unsigned blue = 0x0000FF;
    struct Sample {
        int x, y;
        unsigned colour;
    };
    struct Case {
        int mode;
        int width, height;
        std::vector<Sample> samples;
    } cases[] = {
        {0, 40, 20, {{0, 0, 0x4080C0}, {39, 19, 0x4080C0}, {20, 10, 0x4080C0}}},
        {1, 40, 20, {{0, 10, red}, {39, 10, blue}, {0, 0, red}, {39, 19, blue}}},
        {2, 40, 20, {{20, 0, red}, {20, 19, blue}, {0, 0, red}, {39, 19, blue}}},
        // Odd height: upper band 10 rows (red to blue), lower band 11 rows (blue to red).
        {3, 10, 21, {{5, 0, red}, {5, 9, blue}, {5, 10, blue}, {5, 20, red}}},
        // The right band starts at column 19, so both bands meet in blue there.
        {4, 40, 10, {{0, 5, red}, {19, 5, blue}, {20, 5, blue}, {39, 5, red}}},
        {7, 40, 20, {{0, 0, kUntouched}, {20, 10, kUntouched}, {39, 19, kUntouched}}},
        {-1, 40, 20, {{20, 10, kUntouched}}},
    };
    for (const Case& c : cases) {
        panel->setMode(c.mode);
        EXPECT_EQ(panel->getMode(), c.mode);
        const wxBitmap bitmap = paint(*panel, c.width, c.height);
        for (const Sample& s : c.samples) {
            const unsigned actual = GuiSession::pixel(bitmap, s.x, s.y);
            EXPECT_TRUE(near(actual, s.colour))
                << "mode " << c.mode << " at " << s.x << "," << s.y << ": " << std::hex << actual << " not near "
                << s.colour;
        }
    }
}

// Compares only within each half: rows 0, 10 and 19 lose red, rows 20, 30 and 39 gain it. Rows 19
// and 20 lie on either side of the turn and are not compared with each other.
TEST_F(GradientPanelTest, ModeThreeRunsThroughTheEndColourInTheMiddle) {
    panel->setMode(3);
    const wxBitmap bitmap = paint(*panel, 4, 40);
    // Redder at the edges than towards the middle, on both sides.
    const auto redOf = [&](int y) { return GuiSession::pixel(bitmap, 1, y) >> 16; };
    EXPECT_GT(redOf(0), redOf(10));
    EXPECT_GT(redOf(10), redOf(19));
    EXPECT_LT(redOf(20), redOf(30));
    EXPECT_LT(redOf(30), redOf(39));
}

// The lookup name includes the namespace, so the class must be registered under exactly this
// string. The object has no parent to delete it, hence the unique_ptr.
TEST_F(GradientPanelTest, CreatedByClassName) {
    std::unique_ptr<wxObject> object(wxCreateDynamicObject("WXUtils::GradientPanel"));
    ASSERT_NE(object, nullptr);
    EXPECT_NE(dynamic_cast<WXUtils::GradientPanel*>(object.get()), nullptr);
    EXPECT_TRUE(object->IsKindOf(wxCLASSINFO(wxPanel)));
}

// A styled footer in a real window, with a state indicator and a text over the
// gradient; the screen under it is saved for a person to look at.
TEST_F(GradientPanelTest, PaintsInARealWindowAndLeavesAScreenshot) {
    frame->SetClientSize(320, 120);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    panel->setMode(2);
    auto* inner = new wxBoxSizer(wxHORIZONTAL);
    auto* indicator = new WXUtils::StateIndicator();
    indicator->Create(panel, wxID_ANY, "Card inserted");
    wxBitmap on(12, 12);
    {
        wxMemoryDC dc(on);
        dc.SetBackground(*wxGREEN_BRUSH);
        dc.Clear();
    }
    indicator->setOnBitmap(on);
    indicator->setState(true);
    inner->Add(indicator, 0, wxALL, 5);
    inner->Add(new wxStaticText(panel, wxID_ANY, "Gradient footer"), 0, wxALL, 5);
    panel->SetSizer(inner);
    sizer->Add(panel, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    frame->Centre();
    frame->Show();
    frame->Raise();
    // Gives the window about 200 milliseconds of event handling to appear and paint before the
    // grab.
    for (int i = 0; i < 20; ++i) {
        GuiSession::pump();
        wxMilliSleep(10);
    }
    frame->Update();

    const wxRect area(panel->GetScreenPosition(), panel->GetSize());
    const wxBitmap shot = GuiSession::grabScreen(area);
    ASSERT_TRUE(shot.SaveFile(KX_BUILD_DIR "/widgets-gradient-screenshot.png", wxBITMAP_TYPE_PNG));
    // Top row red, bottom row blue, away from the controls on the left.
    EXPECT_TRUE(near(GuiSession::pixel(shot, area.width - 3, 0), 0xFF0000))
        << std::hex << GuiSession::pixel(shot, area.width - 3, 0);
    EXPECT_TRUE(near(GuiSession::pixel(shot, area.width - 3, area.height - 1), 0x0000FF))
        << std::hex << GuiSession::pixel(shot, area.width - 3, area.height - 1);
}

}  // namespace
