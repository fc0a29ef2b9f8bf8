/*
 * Checks a small on/off indicator widget by painting it into memory bitmaps and comparing single
 * pixels, so the outcome depends on what the widget draws and not on what a screen shows. The
 * fixture builds a frame with one 60 x 20 indicator, and paint() renders its present state each
 * time it is called, so a test changes a property and simply paints again. Background erasing
 * takes another path: an erase event carrying a memory DC is sent to the widget by hand.
 */
#include "widgets/StateIndicator.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <memory>

#include "testsupport/GuiSession.h"
#include "widgets/GradientPanel.h"

namespace {

constexpr auto solid = &GuiSession::solidBitmap;

class StateIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        frame = new wxFrame(nullptr, wxID_ANY, "indicator");
        indicator = new WXUtils::StateIndicator();
        // A simple border is passed here, yet DrawsTheBitmapOfItsState expects the border bits to
        // read wxBORDER_NONE, so Create() has to drop the border its caller asks for.
        indicator->Create(frame, wxID_ANY, "", wxDefaultPosition, wxSize(60, 20), wxBORDER_SIMPLE);
    }
    void TearDown() override {
        // GoogleTest runs TearDown() even when SetUp() returned early, and then frame is still
        // null.
        if (frame != nullptr) frame->Destroy();
        // Destroy() on a top-level window only queues it for deletion, so events are pumped to let
        // that happen before the next test.
        GuiSession::pump();
    }

    // The indicator's content painted on a white 60 x 20 surface.
    wxBitmap paint() const {
        wxBitmap bitmap = solid(60, 20, *wxWHITE);
        wxMemoryDC dc(bitmap);
        indicator->paintContent(dc, 20);
        dc.SelectObject(wxNullBitmap);
        return bitmap;
    }

    wxFrame* frame = nullptr;
    // A child of a window, deleted by wxWidgets together with the frame; tests must not delete it.
    WXUtils::StateIndicator* indicator = nullptr;
};

TEST_F(StateIndicatorTest, DrawsTheBitmapOfItsState) {
    EXPECT_FALSE(indicator->getState());
    EXPECT_EQ(indicator->GetWindowStyleFlag() & wxBORDER_MASK, long(wxBORDER_NONE));
    indicator->setOnBitmap(solid(10, 8, *wxGREEN));
    indicator->setOffBitmap(solid(10, 8, *wxRED));
    // The bitmap sits at x = 2, centred vertically: rows 6 to 13.
    struct Case {
        bool state;
        unsigned colour;
    } cases[] = {{false, 0xFF0000}, {true, 0x00FF00}, {false, 0xFF0000}};
    for (const Case& c : cases) {
        indicator->setState(c.state);
        EXPECT_EQ(indicator->getState(), c.state);
        const wxBitmap bitmap = paint();
        // (2, 6) and (11, 13) are opposite corners of the 10 x 8 bitmap, and the three white
        // pixels lie one step beyond its left, top and right edges. A shift by a single pixel in
        // any direction therefore fails.
        EXPECT_EQ(GuiSession::pixel(bitmap, 2, 6), c.colour) << c.state;
        EXPECT_EQ(GuiSession::pixel(bitmap, 11, 13), c.colour) << c.state;
        EXPECT_EQ(GuiSession::pixel(bitmap, 1, 10), 0xFFFFFFu) << c.state;
        EXPECT_EQ(GuiSession::pixel(bitmap, 2, 5), 0xFFFFFFu) << c.state;
        EXPECT_EQ(GuiSession::pixel(bitmap, 12, 10), 0xFFFFFFu) << c.state;
    }
}

TEST_F(StateIndicatorTest, LabelFollowsTheBitmapOrStartsAtTwo) {
    indicator->SetLabel("M");
    indicator->SetForegroundColour(*wxBLACK);
    // Dark pixels of the label: leftmost column reached.
    const auto firstInkColumn = [&] {
        const wxImage image = paint().ConvertToImage();
        for (int x = 0; x < image.GetWidth(); ++x) {
            for (int y = 0; y < image.GetHeight(); ++y) {
                // Red has to be dark as well as green: the red off bitmap has red 255 and so is
                // not taken for the black label.
                if (image.GetRed(x, y) < 128 && image.GetGreen(x, y) < 128) return x;
            }
        }
        return -1;
    };
    const int withoutBitmap = firstInkColumn();
    EXPECT_GE(withoutBitmap, 2);
    EXPECT_LE(withoutBitmap, 4);
    indicator->setOffBitmap(solid(10, 8, *wxRED));
    const int withBitmap = firstInkColumn();
    // The bitmap is ten pixels wide, so the label must move right by at least that much.
    EXPECT_GE(withBitmap - withoutBitmap, 10);
}

TEST_F(StateIndicatorTest, BestSizeCoversBitmapsAndLabel) {
    // A size given at creation would be a floor; this one has none.
    indicator = new WXUtils::StateIndicator();
    indicator->Create(frame, wxID_ANY, "");
    // With neither bitmap nor label the size falls back to 16 x 16.
    EXPECT_EQ(indicator->GetBestSize(), wxSize(16, 16));
    indicator->setOnBitmap(solid(20, 10, *wxGREEN));
    indicator->setOffBitmap(solid(8, 24, *wxRED));
    // Each dimension comes from the larger bitmap, whichever state it belongs to: width 20 + 4 =
    // 24 from the on bitmap, height 24 from the off bitmap.
    EXPECT_EQ(indicator->GetBestSize(), wxSize(24, 24));
    indicator->SetLabel("Ready");
    // wxWidgets caches the best size; without this the next call could still answer 24 x 24.
    indicator->InvalidateBestSize();
    int tw = 0;
    int th = 0;
    indicator->GetTextExtent("Ready", &tw, &th);
    EXPECT_EQ(indicator->GetBestSize(), wxSize(24 + tw, std::max(24, th)));
}

// Over a gradient the transparent indicator's background is the part of the
// gradient under it; otherwise the toolkit erases it in its own colour.
TEST_F(StateIndicatorTest, TransparentIndicatorTakesItsParentsBackground) {
    auto* panel = new WXUtils::GradientPanel(frame, "panel");
    panel->SetSize(200, 40);
    panel->setStartColor(*wxRED);
    panel->setEndColor(*wxBLUE);
    panel->setMode(1);
    auto* over = new WXUtils::StateIndicator();
    over->Create(panel, wxID_ANY, "", wxPoint(150, 10), wxSize(20, 20));
    // Green occurs nowhere in the gradient, so a green part of 0 below shows that the indicator's
    // own colour was not used.
    over->SetBackgroundColour(*wxGREEN);

    const auto erased = [&] {
        wxBitmap bitmap = solid(20, 20, *wxWHITE);
        wxMemoryDC dc(bitmap);
        wxEraseEvent erase(over->GetId(), &dc);
        erase.SetEventObject(over);
        // A handler that calls Skip() leaves the erasing to the toolkit, so the event counts as
        // handled only if it was processed and not skipped.
        const bool handled = over->GetEventHandler()->ProcessEvent(erase) && !erase.GetSkipped();
        dc.SelectObject(wxNullBitmap);
        return std::make_pair(handled, bitmap);
    };
    EXPECT_FALSE(erased().first);  // passed on to the toolkit

    over->setTransparent(true);
    const auto [handled, bitmap] = erased();
    EXPECT_TRUE(handled);
    // Column 150 of a red-to-blue gradient over 200 columns: mostly blue.
    const unsigned colour = GuiSession::pixel(bitmap, 0, 10);
    // At 150 / 200 = 0.75 of the way, red is near 64 (0x40) and blue near 191 (0xBF); the limits
    // 0x60 and 0xA0 leave room for rounding.
    EXPECT_LT(colour >> 16, 0x60u) << std::hex << colour;
    EXPECT_GT(colour & 0xFF, 0xA0u) << std::hex << colour;
    EXPECT_EQ((colour >> 8) & 0xFF, 0u) << std::hex << colour;
}

TEST_F(StateIndicatorTest, CreatedByClassName) {
    // The lookup needs the class registered under exactly this string and gives null otherwise.
    // The object never gets a parent, so the unique_ptr may own it.
    std::unique_ptr<wxObject> object(wxCreateDynamicObject("WXUtils::StateIndicator"));
    ASSERT_NE(object, nullptr);
    auto* created = dynamic_cast<WXUtils::StateIndicator*>(object.get());
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(created->getState());
}

}  // namespace
