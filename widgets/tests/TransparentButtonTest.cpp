/*
 * Tests a button whose transparent pixels do not belong to it, together with the text and bitmap
 * controls that show their parent's gradient behind them. Most tests send mouse and key events
 * straight to the button and then look at its shown state, its hover flag and the clicks counted
 * on the panel; the last one drives the real pointer with an external tool. The background tests
 * draw into memory bitmaps and compare pixels with the gradient, or count how often the parent's
 * picture was captured.
 */
#include "widgets/TransparentButton.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "WidgetFixtures.h"
#include "testsupport/GuiSession.h"
#include "widgets/GradientPanel.h"
#include "widgets/TransparentBitmap.h"
#include "widgets/TransparentText.h"

namespace {

using WXUtils::ButtonState;
using WXUtils::TransparentButton;
using namespace WidgetFixtures;

// Holds a 40 x 20 button at (10, 10) on a red-to-blue panel. The frame owns the panel and the
// panel owns the button, so destroying the frame frees all three.
class TransparentButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxDefaultPosition, wxSize(400, 300));
        panel = new WXUtils::GradientPanel(frame, "panel");
        panel->setStartColor(wxColour(255, 0, 0));
        panel->setEndColor(wxColour(0, 0, 255));
        // Mode 2 runs the gradient from top to bottom, which lets a pixel's colour tell its row;
        // the background tests rely on that.
        panel->setMode(2);
        panel->SetSize(0, 0, 400, 256);
        button = new TransparentButton(panel, 4711);
        button->SetBitmapLabel(cornered(40, 20, *wxGREEN, 4));
        button->SetBitmapCurrent(cornered(40, 20, *wxGREEN, 4));
        // This has to follow SetBitmapCurrent(). A change builds the shape from the hover bitmap
        // already stored, so filling the hover slot last would leave the shape empty and the hit
        // tests without their corners.
        button->SetBitmapDisabled(cornered(40, 20, *wxLIGHT_GREY, 4));  // shapes from the hover bitmap
        button->SetSize(10, 10, 40, 20);
        frame->Show();
        // Lets the frame and its children appear and settle before a test sends events.
        GuiSession::pump();
    }
    void TearDown() override {
        if (frame != nullptr) frame->Destroy();
        GuiSession::pump();
    }

    wxFrame* frame = nullptr;
    WXUtils::GradientPanel* panel = nullptr;
    TransparentButton* button = nullptr;
};

TEST_F(TransparentButtonTest, ClickSendsTheButtonEventWithItsId) {
    ClickCounter clicks(panel);
    mouse(button, wxEVT_ENTER_WINDOW, wxPoint(20, 10));
    EXPECT_EQ(ButtonState::Current, button->getShownState());
    // The trailing true is passed for events during which the left button is held down.
    mouse(button, wxEVT_LEFT_DOWN, wxPoint(20, 10), true);
    EXPECT_EQ(ButtonState::Pressed, button->getShownState());
    // The click is sent on release and not on press, and it carries the id 4711 given in SetUp().
    mouse(button, wxEVT_LEFT_UP, wxPoint(20, 10));
    EXPECT_EQ(1, clicks.count);
    EXPECT_EQ(4711, clicks.lastId);
    // One mouse click and three keys make the four clicks expected next.
    for (int code : {WXK_SPACE, WXK_RETURN, WXK_NUMPAD_ENTER}) key(button, code);
    EXPECT_EQ(4, clicks.count) << "Space and Enter click too";
    key(button, 'A');
    EXPECT_EQ(4, clicks.count);
}

TEST_F(TransparentButtonTest, PressLeaveAndReleaseOutsideIsNoClick) {
    ClickCounter clicks(panel);
    mouse(button, wxEVT_ENTER_WINDOW, wxPoint(20, 10));
    mouse(button, wxEVT_LEFT_DOWN, wxPoint(20, 10), true);
    // x = 60 lies beyond the 40 columns of the button. Hovering is judged by position, so it ends
    // with this motion, before the leave event is sent.
    mouse(button, wxEVT_MOTION, wxPoint(60, 10), true);
    EXPECT_FALSE(button->isHovering());
    EXPECT_EQ(ButtonState::Normal, button->getShownState()) << "held but off the button";
    mouse(button, wxEVT_LEAVE_WINDOW, wxPoint(60, 10), true);
    // The release comes while the pointer is off the button, so the earlier press must not turn
    // into a click.
    mouse(button, wxEVT_LEFT_UP, wxPoint(60, 10));
    EXPECT_EQ(0, clicks.count);
}

TEST_F(TransparentButtonTest, TransparentPixelsAreNotTheButton) {
    ClickCounter clicks(panel);
    int downs = 0;
    // Handlers bound at run time are tried before a class's event table, so a count of 0 means
    // that a press on a transparent pixel is held back before it reaches them. Skip() lets the
    // button handle the other presses as usual.
    button->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
        ++downs;
        event.Skip();
    });
    EXPECT_FALSE(button->hitTest(wxPoint(1, 1)));
    // The corners measure 4 pixels, so column 5 of row 1 is already opaque while (1, 1) is not.
    EXPECT_TRUE(button->hitTest(wxPoint(5, 1)));
    EXPECT_FALSE(button->hitTest(wxPoint(38, 18)));
    mouse(button, wxEVT_ENTER_WINDOW, wxPoint(1, 1));
    EXPECT_FALSE(button->isHovering());
    mouse(button, wxEVT_LEFT_DOWN, wxPoint(1, 1), true);
    mouse(button, wxEVT_LEFT_UP, wxPoint(1, 1));
    EXPECT_EQ(0, clicks.count);
    EXPECT_EQ(0, downs) << "handlers on the button do not see it";
    // Moving onto an opaque pixel enters the button.
    mouse(button, wxEVT_MOTION, wxPoint(20, 10));
    EXPECT_TRUE(button->isHovering());
    // (39, 0) is within the button's rectangle but in its transparent top right corner, so
    // hovering ends without the pointer leaving the window.
    mouse(button, wxEVT_MOTION, wxPoint(39, 0));
    EXPECT_FALSE(button->isHovering());
}

TEST_F(TransparentButtonTest, ShapeComesFromTheHoverSlotBeforeEachChange) {
    // Lives on the stack, so it is destroyed and taken off the panel before TearDown() destroys
    // the frame.
    TransparentButton fresh(panel, wxID_ANY);
    fresh.SetBitmapLabel(cornered(20, 20, *wxRED, 5));
    EXPECT_TRUE(fresh.getShape().IsEmpty()) << "no hover bitmap yet";
    fresh.SetBitmapCurrent(cornered(20, 20, *wxRED, 5, true));
    EXPECT_TRUE(fresh.getShape().IsEmpty()) << "the new hover bitmap shapes from the next change on";
    fresh.SetBitmapDisabled(cornered(20, 20, *wxRED, 5));
    EXPECT_EQ(wxOutRegion, fresh.getShape().Contains(0, 0)) << "masked corner";
    EXPECT_EQ(wxInRegion, fresh.getShape().Contains(10, 10));
    fresh.SetBitmapCurrent(GuiSession::solidBitmap(20, 20, *wxRED));
    // The empty focus bitmap serves only as the next change, the one that makes the button take
    // its shape from the solid hover bitmap set just before.
    fresh.SetBitmapFocus(wxBitmap());
    EXPECT_EQ(wxInRegion, fresh.getShape().Contains(0, 0)) << "neither mask nor alpha: a rectangle";
}

TEST_F(TransparentButtonTest, DisabledButtonOrParentShowsDisabledAndDoesNotClick) {
    ClickCounter clicks(panel);
    // The second round disables only the panel: the button itself stays enabled but must behave as
    // if it were disabled.
    for (wxWindow* which : {static_cast<wxWindow*>(button), static_cast<wxWindow*>(panel)}) {
        which->Disable();
        EXPECT_EQ(ButtonState::Disabled, button->getShownState());
        mouse(button, wxEVT_LEFT_DOWN, wxPoint(20, 10), true);
        mouse(button, wxEVT_LEFT_UP, wxPoint(20, 10));
        key(button, WXK_SPACE);
        // Enabling again keeps the two rounds apart; otherwise the button's own state would hide
        // what the parent's does.
        which->Enable();
    }
    EXPECT_EQ(0, clicks.count);
}

// The captured background is the part of the gradient under the control,
// also after the control moved or the panel was resized.
TEST_F(TransparentButtonTest, BackgroundFollowsMovesAndResizes) {
    auto* text = new WXUtils::TransparentText(panel, "", wxSize(20, 20), wxST_NO_AUTORESIZE);
    const auto backgroundAt = [&](int y) {
        text->SetSize(100, y, 20, 20);
        wxBitmap out(20, 20, 24);
        wxMemoryDC dc(out);
        // The label is empty, so this paints the background alone. Pixel (10, 10) of the result
        // corresponds to panel row y + 10.
        text->drawText(dc, wxRect(0, 0, 20, 20));
        dc.SelectObject(wxNullBitmap);
        return GuiSession::pixel(out, 10, 10);
    };
    const auto expected = [&](int y) {
        const int height = panel->GetClientSize().y;
        // With a client height of 256, row 110 gives 110 * 255 / 256 = 109 for blue and 146 for
        // red. At height 128 the same row gives blue 219, so a background kept from before the
        // resize would miss by far more than the tolerance.
        const int blue = (y * 255) / height;
        return (unsigned(255 - blue) << 16) | unsigned(blue);
    };
    const auto near = [](unsigned a, unsigned b) {
        // Compares blue, green and red one by one, each with a tolerance of 12, so rounding in the
        // gradient does not matter.
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
        return true;
    };
    for (int y : {0, 100, 200}) EXPECT_TRUE(near(expected(y + 10), backgroundAt(y))) << y;
    panel->SetSize(0, 0, 400, 128);
    EXPECT_TRUE(near(expected(110), backgroundAt(100))) << "after the panel shrank";

    // Negative positions and controls without a size capture nothing.
    WXUtils::TransparentBackground background(text);
    // A fill of (1, 2, 3) does not occur in the gradient; finding it unchanged shows that neither
    // draw painted over that pixel, even with force set.
    wxBitmap out = GuiSession::solidBitmap(20, 20, wxColour(1, 2, 3));
    wxMemoryDC dc(out);
    text->SetSize(-5, 10, 20, 20);
    background.draw(dc, true);
    text->SetSize(5, 10, 0, 0);
    background.draw(dc, true);
    dc.SelectObject(wxNullBitmap);
    EXPECT_EQ(0, background.getCaptureCount());
    EXPECT_EQ(0x010203u, GuiSession::pixel(out, 5, 5));
}

TEST_F(TransparentButtonTest, CacheIsReusedUntilTheGeometryChanges) {
    WXUtils::TransparentBackground background(button);
    wxBitmap out(40, 20, 24);
    wxMemoryDC dc(out);
    // The first draw finds an empty cache and captures; the second has the same geometry and
    // reuses it, hence one capture for two draws.
    background.draw(dc, false);
    background.draw(dc, false);
    EXPECT_EQ(1, background.getCaptureCount());
    background.draw(dc, true);
    EXPECT_EQ(2, background.getCaptureCount()) << "force captures anew";
    // Two pixels to the right is enough to make the cache stale, without force.
    button->Move(12, 10);
    background.draw(dc, false);
    EXPECT_EQ(3, background.getCaptureCount());
    // A control reaching beyond the parent gets pixels for the part inside only.
    button->SetSize(380, 10, 40, 20);
    background.draw(dc, true);
    // The button would reach column 380 + 40 = 420, but the panel ends at 400, and the cache must
    // stop there.
    EXPECT_EQ(400, background.getCache().GetWidth());
}

TEST_F(TransparentButtonTest, BitmapIsDrawnCentredOverTheBackground) {
    auto* picture = new WXUtils::TransparentBitmap(panel);
    picture->SetBitmap(cornered(10, 10, *wxGREEN, 3));
    // The size is set after SetBitmap(), here and below, so the checks hold whether or not a new
    // bitmap resizes the control.
    picture->SetSize(0, 0, 20, 20);
    wxBitmap out = GuiSession::solidBitmap(20, 20, *wxWHITE);
    wxMemoryDC dc(out);
    picture->drawBitmap(dc);
    dc.SelectObject(wxNullBitmap);
    // The 10 x 10 bitmap starts at (20 - 10) / 2 = 5 and covers 5 to 14. (8, 8) is past its
    // 3-pixel corner, (5, 5) is in the corner, and (4, 10) is one column to its left.
    EXPECT_EQ(0x00FF00u, GuiSession::pixel(out, 8, 8));
    EXPECT_EQ(0xFFFFFFu, GuiSession::pixel(out, 5, 5)) << "transparent corner";
    EXPECT_EQ(0xFFFFFFu, GuiSession::pixel(out, 4, 10)) << "outside the centred bitmap";
    // Larger than the window: cropped evenly.
    picture->SetBitmap(GuiSession::solidBitmap(40, 40, *wxBLUE));
    picture->SetSize(0, 0, 20, 20);
    wxBitmap small = GuiSession::solidBitmap(20, 20, *wxWHITE);
    wxMemoryDC smallDc(small);
    picture->drawBitmap(smallDc);
    smallDc.SelectObject(wxNullBitmap);
    // The offset is (20 - 40) / 2 = -10, so the window's first pixel shows the bitmap's pixel (10,
    // 10).
    EXPECT_EQ(0x0000FFu, GuiSession::pixel(small, 0, 0));
}

}  // namespace

namespace {

// The real pointer through the X server: a click on the button clicks, a
// click on its transparent corner and a press dragged off it do not.
TEST_F(TransparentButtonTest, RealPointerClicksOnlyOnTheOpaquePart) {
    if (!TestSupport::hasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    ClickCounter clicks(panel);
    // Away from where the other tests' windows open, and the pointer parked
    // in the screen's corner afterwards.
    frame->Move(860, 40);
    frame->Raise();
    // Moving and raising pass through the X server and take effect later; the position read next
    // is right only once those events have been handled.
    for (int i = 0; i < 10; ++i) {
        GuiSession::pump();
        wxMilliSleep(10);
    }
    const wxPoint origin = button->GetScreenPosition();
    const auto run = [&](const std::string& actions) {
        TestSupport::runCommand("xdotool " + actions);
        // The tool's input reaches this process as ordinary X events after the command has run, so
        // they are pumped for about 100 ms before anything is checked.
        for (int i = 0; i < 10; ++i) {
            GuiSession::pump();
            wxMilliSleep(10);
        }
    };
    const auto at = [&](int x, int y) {
        // The tool takes screen coordinates, so the button's origin is added to positions relative
        // to the button.
        return "mousemove " + std::to_string(origin.x + x) + " " + std::to_string(origin.y + y);
    };
    run(at(20, 10) + " click 1");
    EXPECT_EQ(1, clicks.count);
    EXPECT_TRUE(button->isHovering());
    run(at(1, 1) + " click 1");
    EXPECT_EQ(1, clicks.count) << "transparent corner";
    EXPECT_FALSE(button->isHovering());
    // Press, drag and release are separate runs, so the button handles the press before the
    // pointer leaves it.
    run(at(20, 10) + " mousedown 1");
    run(at(150, 100));
    run("mouseup 1");
    EXPECT_EQ(1, clicks.count) << "released off the button";
    // A mouse capture kept after the release would go on drawing all pointer input to this button.
    EXPECT_FALSE(button->HasCapture());
    run("mousemove 1279 1023");
}

}  // namespace
