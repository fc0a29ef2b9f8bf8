/*
 * Drives a thumbnail strip with synthetic mouse, key, focus and size events, then checks its
 * offsets, selection, pressed and hover state, recorded handler calls and the pixels of its
 * rendering. StripTest owns the strip together with the clock and the handler it reports to; time
 * moves only when a test changes the clock, so scrolling distances come out exact. The same widget
 * is also run through the shared strip contract by way of a small factory. The last test works
 * differently: it shows a real frame filled with photos, lets it settle in real time and saves a
 * capture of the screen.
 */
#include "widgets/WXThumbnails.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/GuiSession.h"
#include "widgets-testing/RecordingThumbnailsHandler.h"
#include "widgets-testing/ThumbnailStripContract.h"

namespace {

using WXUtils::ThumbnailHit;
using WXUtils::WXThumbnails;

// Stands still until a test adds to `now`, so a scroll step measures exactly the time the test
// meant. At 1000 pixels per second, adding 250'000 means 250 pixels.
class FakeClock : public WXUtils::ScrollClock {
public:
    int64_t nowMicroseconds() const override { return now; }
    int64_t now = 1'000'000'000;
};

// A strip in a frame of its own, with the mouse where the test says (the
// real pointer of the display would move the hover under the test's feet).
class FramedStrip : public WXThumbnails {
public:
    // Two-step creation: the parent frame is made in this body, after the base class has been
    // default-constructed, so the window itself can only be created here. The frame is larger than
    // the strip by 40 x 80 to leave room for borders and a title bar.
    explicit FramedStrip(const wxSize& size) {
        frame = new wxFrame(nullptr, wxID_ANY, "strip", wxPoint(0, 0), wxSize(size.x + 40, size.y + 80));
        Create(frame);
        SetSize(0, 0, size.x, size.y);
    }
    // The strip belongs to its test, not to the frame, although the frame is its parent. A
    // top-level window's Destroy() is deferred, so the base destructor that runs next can still
    // detach the strip from a living parent; the frame itself goes when events are next processed.
    ~FramedStrip() override { frame->Destroy(); }

    // Starts outside the strip, so no item is under the pointer unless a test moves it. The events
    // sent by the tests carry their own positions and leave this one as it is.
    wxPoint pointer{-100, -100};
    wxFrame* frame;

protected:
    wxPoint pointerPosition() const override { return pointer; }
};

// The contract's geometry, with no button bitmaps: the items area is the
// client less the outer frames and button gaps (5 + 5 on each side).
struct RealStripFactory {
    // Reports whether a GUI session could be started; create() makes real windows and needs one.
    static bool available() { return GuiSession::start(); }
    static std::unique_ptr<WXUtils::ThumbnailStrip> create(const WXUtils::StripGeometry& geometry) {
        // The 20 added here is the 5 + 5 on both sides, so the items area comes out exactly
        // `geometry.clientWidth` wide.
        auto strip = std::make_unique<FramedStrip>(wxSize(geometry.clientWidth + 20, 200));
        WXUtils::WXThumbnailsSettings settings = strip->getSettings();
        settings.imageWidth = geometry.imageWidth;
        settings.imageSpacing = geometry.imageSpacing;
        settings.selectionFrame = geometry.selectionFrame;
        settings.imageHeight = 60;
        settings.labelHeight = 20;
        strip->setSettings(settings);
        return strip;
    }
};

}  // namespace

using RealFactories = ::testing::Types<RealStripFactory>;
// Runs the contract's typed tests with strips made by RealStripFactory, so a change to the
// contract applies to the real widget too.
INSTANTIATE_TYPED_TEST_SUITE_P(RealStrip, ThumbnailStripContract, RealFactories);

namespace {

wxBitmap solid(int w, int h, const wxColour& colour) { return GuiSession::solidBitmap(w, h, colour); }

// Four distinct colours, one for each button state: a single pixel from the middle of a button
// tells which bitmap was drawn.
const wxColour kNormal(10, 20, 30), kHover(40, 50, 60), kPushing(70, 80, 90), kDisabled(100, 110, 120);

// 400 x 200 strip: buttons 20 x 30, image 100 x 80, frame 5, spacing 10,
// label row 20: pitch 120, items area 340 wide starting at x 30.
class StripTest : public ::testing::Test {
protected:
    // Only the image and label sizes are set; the frame of 5 and the spacing of 10 are the
    // widget's defaults, and the numbers in the tests depend on them. Pitch: 100 + 2 x 5 + 10 =
    // 120. Items area: 400 - 2 x (5 + 20 + 5) = 340.
    void SetUp() override {
        KX_REQUIRE_GUI();
        strip = std::make_unique<FramedStrip>(wxSize(400, 200));
        WXUtils::WXThumbnailsSettings settings = strip->getSettings();
        settings.imageWidth = 100;
        settings.imageHeight = 80;
        settings.labelHeight = 20;
        strip->setSettings(settings);
        // Both buttons get the same four bitmaps through pointers to the two setters, so a test
        // tells left from right by position and not by colour.
        for (auto set : {&WXThumbnails::setLeftButtonBitmaps, &WXThumbnails::setRightButtonBitmaps})
            (strip.get()->*set)(solid(20, 30, kNormal), solid(20, 30, kHover), solid(20, 30, kPushing),
                                solid(20, 30, kDisabled));
        strip->setClock(&clock);
        strip->setEventHandler(&handler);
    }
    // The strip's destructor only schedules its frame for deletion; pumping the events afterwards
    // lets that happen before the next test opens its own frame.
    void TearDown() override {
        strip.reset();
        GuiSession::pump();
    }

    // Appends photo0.jpg, photo1.jpg and so on, then forgets the calls this caused, so that a test
    // sees only what its own actions report.
    void fill(int count) {
        for (int i = 0; i < count; ++i) strip->appendItem(wxString::Format("photo%d.jpg", i));
        handler.calls.clear();
    }

    // The event is processed before this returns, so its effects can be checked at once, except
    // for work the strip itself puts off. `at` is in the strip's client coordinates.
    void mouse(wxEventType type, const wxPoint& at) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(strip.get());
        strip->GetEventHandler()->ProcessEvent(event);
    }

    void key(int code) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        // Written straight to the public member, as wxKeyEvent has no setter for the key code.
        event.m_keyCode = code;
        event.SetEventObject(strip.get());
        strip->GetEventHandler()->ProcessEvent(event);
    }

    wxPoint center(const wxRect& r) const { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); }
    wxPoint leftButton() const { return center(strip->getGeometry().leftButton); }
    wxPoint rightButton() const { return center(strip->getGeometry().rightButton); }
    // A point in zone `zone` of item `index` as shown now.
    wxPoint onItem(int index, int zone) const {
        // The zones of the geometry are relative to an item's box, and the box depends on the
        // scroll offset, so a point must be taken anew after scrolling. For the plain item zone
        // the 1 x 1 rectangle has its centre at (1, 1), which lies in the selection frame, clear
        // of image, label and check box.
        const auto& g = strip->getGeometry();
        const wxRect box = g.itemBox(index, strip->getScrollOffset());
        const wxRect inner = zone == WXUtils::tzItemImage      ? g.image
                             : zone == WXUtils::tzItemLabel    ? g.label
                             : zone == WXUtils::tzItemCheckbox ? g.checkbox
                                                               : wxRect(1, 1, 1, 1);
        return box.GetTopLeft() + center(inner);
    }

    unsigned pixelAt(const wxPoint& p) { return GuiSession::pixel(strip->getRendering(), p.x, p.y); }
    // Packs a colour as 0xRRGGBB, the form in which the tests compare pixels.
    static unsigned rgb(const wxColour& c) { return (unsigned(c.Red()) << 16) | (c.Green() << 8) | c.Blue(); }

    // Declared before the strip, as is the handler, because the strip is given the addresses of
    // both: members are destroyed in reverse order, so these two outlive it.
    FakeClock clock;
    WXUtils::RecordingThumbnailsHandler handler;
    std::unique_ptr<FramedStrip> strip;
};

TEST_F(StripTest, HeldScrollButtonScrollsByTimeAndStopsAtTheEnds) {
    fill(30);  // maximum offset 30 x 120 - 340 = 3260
    strip->setScrollPixelsPerSecond(1000);
    mouse(wxEVT_LEFT_DOWN, rightButton());
    EXPECT_TRUE(strip->isScrollTimerRunning());
    EXPECT_EQ(strip->getPressed(), (ThumbnailHit{WXUtils::tzRightButton, 0}));

    // 0.25 s at 1000 pixels per second is 250 pixels from the offset at the press.
    clock.now += 250'000;
    strip->stepButtonScrolling();
    EXPECT_EQ(strip->getScrollOffset(), 250);
    // Many late ticks or one: the offset depends on the time since the press.
    clock.now += 750'400;
    // The press is now 250'000 + 750'400 = 1'000'400 microseconds old, which makes 1000.4 pixels,
    // cut to 1000. The second call at the same time must add nothing, as it would if each step
    // added a distance of its own.
    strip->stepButtonScrolling();
    strip->stepButtonScrolling();
    EXPECT_EQ(strip->getScrollOffset(), 1000);
    // Moving off the button inside the strip keeps scrolling.
    mouse(wxEVT_MOTION, wxPoint(200, 60));
    clock.now += 60'000'000;
    strip->stepButtonScrolling();
    EXPECT_EQ(strip->getScrollOffset(), 3260) << "clamped at the end";
    EXPECT_EQ(pixelAt(rightButton()), rgb(kDisabled)) << "disabled at the end, even while held";

    mouse(wxEVT_LEFT_UP, wxPoint(200, 60));
    EXPECT_FALSE(strip->isScrollTimerRunning());
    clock.now += 1'000'000;
    strip->stepButtonScrolling();
    EXPECT_EQ(strip->getScrollOffset(), 3260) << "released: ticks do nothing";

    // A new press starts a new measurement from the current offset: 3260 - 500 = 2760. The time
    // that passed while no button was held does not count.
    mouse(wxEVT_LEFT_DOWN, leftButton());
    clock.now += 500'000;
    strip->stepButtonScrolling();
    EXPECT_EQ(strip->getScrollOffset(), 2760);
    mouse(wxEVT_LEAVE_WINDOW, wxPoint(-5, -5));
    EXPECT_FALSE(strip->isScrollTimerRunning()) << "leaving the strip stops scrolling";
    EXPECT_EQ(strip->getPressed(), ThumbnailHit());
}

// A click shorter than one item's scrolling still moves by at least one item,
// to an item boundary; a held button keeps its own distance.
TEST_F(StripTest, ScrollButtonClickMovesAtLeastOneItem) {
    fill(30);  // pitch 120, maximum offset 3260
    strip->setScrollPixelsPerSecond(1000);
    // Presses, lets the given time pass, takes one scroll step and releases on the same spot. The
    // step comes before the release, so the offset at the release already holds the distance
    // earned by time, and the one-item minimum is applied on top of that.
    const auto click = [&](const wxPoint& at, int64_t heldMicroseconds) {
        mouse(wxEVT_LEFT_DOWN, at);
        clock.now += heldMicroseconds;
        strip->stepButtonScrolling();
        mouse(wxEVT_LEFT_UP, at);
        return strip->getScrollOffset();
    };
    EXPECT_EQ(click(rightButton(), 0), 120);
    // 10 ms earn 10 pixels, from 120 to 130; that is less than one pitch, so the release carries
    // on to the boundary at 240.
    EXPECT_EQ(click(rightButton(), 10'000), 240);
    EXPECT_EQ(click(leftButton(), 0), 120);
    strip->setScrollOffset(50);
    EXPECT_EQ(click(rightButton(), 0), 240) << "from between two items: past the next one";
    // 500 ms earn 500 pixels, more than the pitch of 120, so 240 + 500 = 740 stays, though it is
    // no item boundary.
    EXPECT_EQ(click(rightButton(), 500'000), 740) << "held longer: the time decides";
    // At least one item back from 740 is 620, and the next boundary in that direction is 600.
    EXPECT_EQ(click(leftButton(), 0), 600);
    // One item on from 3200 would be 3320, beyond the maximum offset, so the end wins over the
    // item boundary.
    strip->setScrollOffset(3200);
    EXPECT_EQ(click(rightButton(), 0), 3260) << "never past the end";
    // One item back from 30 would be -90; the offset stops at 0.
    strip->setScrollOffset(30);
    EXPECT_EQ(click(leftButton(), 0), 0);
}

TEST_F(StripTest, LeftButtonAtTheStartStaysDisabledWhileHeld) {
    fill(30);
    mouse(wxEVT_LEFT_DOWN, leftButton());
    clock.now += 2'000'000;
    strip->stepButtonScrolling();
    EXPECT_EQ(strip->getScrollOffset(), 0);
    // Being at the end does not stop the timer: it belongs to the held button, not to the
    // movement, and runs until the release.
    EXPECT_TRUE(strip->isScrollTimerRunning());
    EXPECT_EQ(pixelAt(leftButton()), rgb(kDisabled));
    EXPECT_EQ(pixelAt(rightButton()), rgb(kNormal));
    // The right button shows its hover bitmap only after the left one is released and the pointer
    // has moved onto it; while the left one was held it looked normal.
    mouse(wxEVT_LEFT_UP, leftButton());
    mouse(wxEVT_MOTION, rightButton());
    EXPECT_EQ(pixelAt(rightButton()), rgb(kHover));
}

TEST_F(StripTest, EmptyStripHasBothButtonsDisabled) {
    EXPECT_EQ(pixelAt(leftButton()), rgb(kDisabled));
    EXPECT_EQ(pixelAt(rightButton()), rgb(kDisabled));
    // With no items the formula gives 0 x 120 - 340 = -340, so the maximum has to be held at 0 or
    // the strip could scroll to a negative offset.
    EXPECT_EQ(strip->getMaxScrollOffset(), 0);
    EXPECT_EQ(strip->hitTest(wxPoint(60, 60)), ThumbnailHit());
}

// A speed read from a missing skin value (-1) or past the int range must not
// become billions of pixels per second.
TEST_F(StripTest, ScrollSpeedIsClamped) {
    struct Case {
        int64_t given;
        uint32_t kept;
    };
    // The limits are 1 and the largest 32-bit signed value. Zero is raised to 1 as well, so a held
    // button still moves, if slowly.
    for (const Case& c : {Case{-1, 1}, Case{0, 1}, Case{1000, 1000}, Case{int64_t(1) << 40, 2147483647u}}) {
        strip->setScrollPixelsPerSecond(c.given);
        EXPECT_EQ(strip->getScrollPixelsPerSecond(), c.kept) << c.given;
    }
    // The kept value is also the one used for scrolling: 3 s at 1 pixel per second make 3 pixels,
    // read while the button is still down and the one-item minimum of a click has not been
    // applied.
    fill(30);
    strip->setScrollPixelsPerSecond(-1);
    mouse(wxEVT_LEFT_DOWN, rightButton());
    clock.now += 3'000'000;
    strip->stepButtonScrolling();
    EXPECT_EQ(strip->getScrollOffset(), 3);
}

TEST_F(StripTest, KeyboardMovesTheSelectionAndTogglesChecks) {
    struct Step {
        int key;
        int selection;
        std::vector<std::string> calls;
    };
    fill(5);
    // The steps build on each other, so their order matters: each starts from the selection the
    // previous one left. Space, F2 and Left do nothing while nothing is selected, whereas Right
    // then picks item 0. Five items take 600 pixels and the area shows 340, so End has to scroll,
    // and the new visible range is reported before the selection; Home does the same on the way
    // back.
    const Step steps[] = {
        {WXK_SPACE, -1, {}},
        {WXK_F2, -1, {}},
        {WXK_LEFT, -1, {}},
        {WXK_RIGHT, 0, {"selection 0"}},
        {WXK_LEFT, 0, {}},
        {WXK_END, 4, {"visible", "selection 4"}},  // scrolled to show it
        {WXK_RIGHT, 4, {}},
        {WXK_SPACE, 4, {"check 4"}},
        {WXK_HOME, 0, {"visible", "selection 0"}},
        {'A', 0, {}},
        {WXK_TAB, 0, {}},
    };
    for (const Step& step : steps) {
        handler.calls.clear();
        key(step.key);
        EXPECT_EQ(strip->getSelection(), step.selection) << step.key;
        EXPECT_EQ(handler.calls, step.calls) << step.key;
    }
    // Items start out checked, so the single press of Space on item 4 cleared its box, while item
    // 3 was never touched.
    EXPECT_FALSE(strip->getItem(4)->isChecked());
    EXPECT_TRUE(strip->getItem(3)->isChecked());
}

// The focus mark: a dashed line of white and accent pixels.
class StripFocusTest : public StripTest {
protected:
    void SetUp() override {
        StripTest::SetUp();
        // A skip in the base SetUp() ends only that function, and the strip has not been created
        // by then; going on would use a null pointer.
        if (IsSkipped()) return;
        // A background the mark's colours cannot be mistaken for.
        WXUtils::WXThumbnailsSettings settings = strip->getSettings();
        settings.colorBackgroundGradientLeft = settings.colorBackgroundGradientRight = wxColour(90, 90, 90);
        strip->setSettings(settings);
        fill(5);
    }

    // Hands the strip a focus event directly, so the result does not depend on whether the window
    // system would really give the focus to this frame.
    void focus(wxEventType type) {
        wxFocusEvent event(type, strip->GetId());
        event.SetEventObject(strip.get());
        strip->GetEventHandler()->ProcessEvent(event);
    }

    // How many pixels of the rectangle `inset` pixels inside `r` are marked,
    // and how many there are.
    std::pair<int, int> markedAround(const wxRect& r, int inset) {
        // Deflate works on a copy, so the caller's rectangle stays as it was. An item box 110 wide
        // with an inset of 2 gives the columns 2 to 107 of the box.
        const wxRect line = wxRect(r).Deflate(inset);
        int marked = 0, total = 0;
        for (int x = line.GetLeft(); x <= line.GetRight(); ++x)
            for (int y = line.GetTop(); y <= line.GetBottom(); ++y) {
                // Leaves out the interior, so only the one-pixel outline is counted, each corner
                // once.
                if (x != line.GetLeft() && x != line.GetRight() && y != line.GetTop() && y != line.GetBottom())
                    continue;
                ++total;
                const unsigned p = pixelAt(wxPoint(x, y));
                // Either colour of the dashes counts, so the result does not depend on where the
                // dash pattern begins.
                if (p == 0xFFFFFF || p == 0x2A6F97) ++marked;
            }
        return {marked, total};
    }
    bool fullyMarked(const wxRect& r, int inset) {
        const auto [marked, total] = markedAround(r, inset);
        // A rectangle without any pixels must not pass as marked, hence the check of the total.
        return total > 0 && marked == total;
    }
    bool unmarked(const wxRect& r, int inset) { return markedAround(r, inset).first == 0; }

    // Worked out on each call, because scrolling and a new frame width both move the box.
    wxRect box(int index) const { return strip->getGeometry().itemBox(index, strip->getScrollOffset()); }
    // The edge of the drawn area, which ends above the scroll bar, and not that of the whole
    // window.
    wxRect edge() { return wxRect(strip->getRendering().GetSize()); }
};

TEST_F(StripFocusTest, MarkFollowsTheSelectionWhileFocusedAndGoesWithTheFocus) {
    // Frame 5: the mark runs two pixels in, the middle of the frame.
    strip->setSelection(0);
    EXPECT_TRUE(unmarked(box(0), 2)) << "no mark before the strip has the focus";
    EXPECT_TRUE(unmarked(edge(), 2));

    focus(wxEVT_SET_FOCUS);
    EXPECT_TRUE(fullyMarked(box(0), 2));
    EXPECT_TRUE(unmarked(edge(), 2)) << "only one mark";

    key(WXK_RIGHT);
    EXPECT_TRUE(fullyMarked(box(1), 2)) << "the mark moves with the arrow keys";
    EXPECT_TRUE(unmarked(box(0), 2));
    // The point (2, 40) lies on the path of the mark in the left side of the frame. The old item
    // must show the plain frame colour there again: both the mark and the selected look have moved
    // on.
    EXPECT_EQ(pixelAt(box(0).GetTopLeft() + wxPoint(2, 40)), rgb(strip->getSettings().colorFrame));

    focus(wxEVT_KILL_FOCUS);
    EXPECT_TRUE(unmarked(box(1), 2)) << "the mark goes with the focus";
    // Losing the focus takes away only the mark; the item stays selected and keeps the selected
    // frame colour.
    EXPECT_EQ(pixelAt(box(1).GetTopLeft() + wxPoint(2, 40)), rgb(strip->getSettings().colorFrameSelected));
}

TEST_F(StripFocusTest, WithoutASelectedItemInViewTheStripEdgeIsMarked) {
    focus(wxEVT_SET_FOCUS);
    EXPECT_TRUE(fullyMarked(edge(), 2)) << "nothing selected";
    strip->setSelection(0);
    EXPECT_TRUE(unmarked(edge(), 2));
    // The maximum offset is 5 x 120 - 340 = 260, more than the 110 of an item box, so item 0 is
    // wholly out of view. The assertion below secures this before the edge is checked.
    strip->setScrollOffset(strip->getMaxScrollOffset());
    ASSERT_FALSE(strip->getGeometry().itemsArea.Intersects(box(0)));
    EXPECT_TRUE(fullyMarked(edge(), 2)) << "the selected item scrolled out of view";
}

TEST_F(StripFocusTest, MarkRunsAlongTheMiddleOfANarrowFrame) {
    struct Case {
        int frame;
        int middle;
    };
    focus(wxEVT_SET_FOCUS);
    strip->setSelection(1);
    // The mark runs at half the frame width, rounded down: 3 gives 1, 1 gives 0 and 8 gives 4. An
    // inset equal to the frame width is the first ring inside the frame, and the box inflated by 1
    // is the first ring outside it.
    for (const Case c : {Case{3, 1}, Case{1, 0}, Case{8, 4}}) {
        WXUtils::WXThumbnailsSettings settings = strip->getSettings();
        settings.selectionFrame = c.frame;
        strip->setSettings(settings);
        EXPECT_TRUE(fullyMarked(box(1), c.middle)) << c.frame;
        EXPECT_TRUE(unmarked(box(1), c.frame)) << c.frame << ": the picture's well stays clear";
        EXPECT_TRUE(unmarked(wxRect(box(1)).Inflate(1), 0)) << c.frame << ": nothing outside the frame";
    }
}

TEST_F(StripTest, HomeAndEndOnAnEmptyStripSelectNothing) {
    key(WXK_HOME);
    key(WXK_END);
    EXPECT_EQ(strip->getSelection(), -1);
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(StripTest, MouseSelectsTogglesAndHovers) {
    fill(5);
    mouse(wxEVT_MOTION, onItem(1, WXUtils::tzItemImage));
    EXPECT_EQ(handler.calls, std::vector<std::string>{"hover 1"});
    mouse(wxEVT_MOTION, onItem(1, WXUtils::tzItem));
    EXPECT_EQ(handler.calls.back(), "hover 1") << "a zone change within the item is reported too";

    handler.calls.clear();
    // The first press clears the box, which starts out checked. A quick second press arrives as a
    // double click and must toggle as well, or fast clicking would lose every other click. The
    // hover is reported once, as it moves from item 1 to item 2 with the first press only.
    mouse(wxEVT_LEFT_DOWN, onItem(2, WXUtils::tzItemCheckbox));
    EXPECT_FALSE(strip->getItem(2)->isChecked());
    EXPECT_EQ(strip->getSelection(), -1) << "a check-box click does not select";
    mouse(wxEVT_LEFT_DCLICK, onItem(2, WXUtils::tzItemCheckbox));
    EXPECT_TRUE(strip->getItem(2)->isChecked());
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"check 2", "hover 2", "check 2"}));

    handler.calls.clear();
    mouse(wxEVT_LEFT_DOWN, onItem(1, WXUtils::tzItemImage));
    EXPECT_EQ(strip->getSelection(), 1);
    mouse(wxEVT_LEFT_DOWN, wxPoint(145, 60));  // the gap between items: nothing
    EXPECT_EQ(strip->getSelection(), 1);
    // The hover is taken again where the (test's) pointer is after the
    // selection scrolled, then set by the click.
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"hover -1", "selection 1", "hover 1"}));
}

TEST_F(StripTest, LabelClickSelectsThenEditsTheNameBeforeItsExtension) {
    fill(3);
    mouse(wxEVT_LEFT_DOWN, onItem(1, WXUtils::tzItemLabel));
    EXPECT_EQ(strip->getSelection(), 1);
    EXPECT_FALSE(strip->isEditing()) << "the editor opens once the click is handled";
    // The editor is opened by a deferred call, so it appears only when the pending events are
    // processed.
    GuiSession::pump();
    ASSERT_TRUE(strip->isEditing());
    EXPECT_EQ(strip->getEditIndex(), 1);
    long from = 0, to = 0;
    // Only the name before the extension is preselected, so typing replaces "photo1" and leaves
    // ".jpg" in place.
    strip->getEditor()->GetSelection(&from, &to);
    EXPECT_EQ(strip->getEditor()->GetRange(from, to), "photo1");
    // The scroll bar is disabled during the edit and comes back once it is completed.
    EXPECT_FALSE(strip->getScrollBar()->IsEnabled());

    // ChangeValue sets the text without sending a text event, so only completeEditing() brings the
    // new name to the item.
    strip->getEditor()->ChangeValue("holiday.jpg");
    strip->completeEditing();
    EXPECT_EQ(strip->getItem(1)->getLabel(), "holiday.jpg");
    EXPECT_EQ(handler.calls.back(), "edited 1");
    EXPECT_TRUE(strip->getScrollBar()->IsEnabled());

    // A refused name closes the editor and keeps the label.
    handler.acceptLabels = false;
    strip->startEditing(0);
    strip->getEditor()->ChangeValue("../x");
    strip->completeEditing();
    EXPECT_FALSE(strip->isEditing());
    EXPECT_EQ(strip->getItem(0)->getLabel(), "photo0.jpg");
    EXPECT_NE(handler.calls.back(), "edited 0");
}

TEST_F(StripTest, TheEditFollowsItsItemAndEndsWithIt) {
    fill(5);
    strip->startEditing(2);
    // The edit is on photo2. The insertion moves it from 2 to 3; removing 4 takes photo3, behind
    // it, and changes nothing; removing 1 takes photo0, in front of it, and moves it back to 2.
    strip->insertItem(0, "new.jpg");
    EXPECT_EQ(strip->getEditIndex(), 3) << "the edited item moved right";
    strip->removeItem(4);
    EXPECT_EQ(strip->getEditIndex(), 3) << "a later item does not move it";
    strip->removeItem(1);
    EXPECT_EQ(strip->getEditIndex(), 2);

    strip->getEditor()->ChangeValue("renamed.jpg");
    strip->completeEditing();
    EXPECT_EQ(strip->getItem(2)->getLabel(), "renamed.jpg");
    EXPECT_EQ(strip->getItem(2)->key, "");
    EXPECT_EQ(handler.calls.back(), "edited 2");

    // Item 1 is photo1 by now. Completing after the removal must do nothing: the index has passed
    // to another item, which would otherwise get the name.
    strip->startEditing(1);
    strip->removeItem(1);
    EXPECT_FALSE(strip->isEditing()) << "removing the edited item cancels the edit";
    EXPECT_FALSE(strip->getEditor()->IsShown());
    strip->completeEditing();
    for (int i = 0; i < strip->getItemCount(); ++i) EXPECT_NE(strip->getItem(i)->getLabel(), "photo1.jpg");
}

TEST_F(StripTest, EveryResizeReportsTheVisibleRange) {
    fill(10);
    // The real resize reports a range of its own, so it is pumped through and its calls are
    // cleared before the event under test is sent. The width of 440 is 500 less the same 60 for
    // buttons, gaps and frames.
    strip->SetSize(500, 200);
    GuiSession::pump();
    EXPECT_EQ(strip->getClientWidth(), 440);
    handler.calls.clear();
    wxSizeEvent event(wxSize(500, 200));
    event.SetEventObject(strip.get());
    strip->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"visible"}) << "also when the offset stays";
}

TEST_F(StripTest, BrokenSettingsAndNoRoomDrawNothingAndDoNotDivideByZero) {
    WXUtils::WXThumbnailsSettings broken = strip->getSettings();
    // Taken as they are, these values would give a negative pitch. The first visible item is found
    // from the pitch, so the pitch has to stay above zero whatever the settings say.
    broken.imageWidth = -1;
    broken.imageSpacing = -1;
    broken.selectionFrame = -1;
    strip->setSettings(broken);
    EXPECT_GT(strip->getItemPitch(), 0);
    fill(3);
    EXPECT_EQ(strip->getFirstVisibleItem(), 0);
    // As high as the scroll bar alone, the strip has no height left for items; the rendering is
    // then an invalid bitmap that callers must test with IsOk().
    strip->SetSize(400, strip->getScrollBar()->GetSize().y);
    EXPECT_FALSE(strip->getRendering().IsOk()) << "no room above the scroll bar";
    strip->insertItem(-5, "first");
    EXPECT_EQ(strip->getItem(0)->getLabel(), "first") << "a negative position inserts at the front";
}

TEST_F(StripTest, DestructionDoesNotCallTheListener) {
    fill(3);
    strip->setSelection(1);
    handler.calls.clear();
    // The handler is a member of the fixture and still alive here, so any call from the destructor
    // would be recorded. TearDown() resets the empty pointer again, which does nothing.
    strip.reset();
    EXPECT_TRUE(handler.calls.empty());
}

// ------------------------------------------------------------------ screenshot

wxBitmap drawButton(bool left, const wxColour& fill, const wxColour& stroke) {
    wxImage image(28, 40);
    // InitAlpha makes the image opaque; setting the alpha bytes to 0, one for each pixel, then
    // clears it, so that the corners outside the rounded rectangle stay transparent.
    image.InitAlpha();
    memset(image.GetAlpha(), 0, 28 * 40);
    wxBitmap bitmap(image);
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    gc->SetBrush(wxBrush(fill));
    gc->SetPen(wxPen(stroke, 1));
    // The half-pixel offset centres the one-pixel outline on whole pixels; at whole coordinates it
    // would be smeared over two.
    gc->DrawRoundedRectangle(0.5, 0.5, 27, 39, 5);
    gc->SetPen(wxPen(*wxWHITE, 2));
    wxGraphicsPath path = gc->CreatePath();
    // The tip of the arrow is at x1: 11 for the left button, 17 for the right one.
    const double x0 = left ? 17 : 11, x1 = left ? 11 : 17;
    path.MoveToPoint(x0, 13);
    path.AddLineToPoint(x1, 20);
    path.AddLineToPoint(x0, 27);
    gc->StrokePath(path);
    // The order matters: the graphics context draws through the DC, so it must finish first, and
    // the bitmap must then leave the DC before it is used elsewhere.
    gc.reset();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Drawn in the same way as the buttons: cleared alpha, half-pixel outline, and the context
// released before the DC lets go of the bitmap. The fill shows the checked state and the outline
// the hover.
wxBitmap drawCheckbox(bool checked, bool hover) {
    wxImage image(16, 16);
    image.InitAlpha();
    memset(image.GetAlpha(), 0, 16 * 16);
    wxBitmap bitmap(image);
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    gc->SetBrush(wxBrush(checked ? wxColour(0x2A, 0x6F, 0x97) : *wxWHITE));
    gc->SetPen(wxPen(hover ? wxColour(0x3A, 0x85, 0xB0) : wxColour(0x5B, 0x6B, 0x7A), 1));
    gc->DrawRoundedRectangle(0.5, 0.5, 14, 14, 3);
    if (checked) {
        gc->SetPen(wxPen(*wxWHITE, 2));
        wxGraphicsPath path = gc->CreatePath();
        path.MoveToPoint(4, 8);
        path.AddLineToPoint(7, 11);
        path.AddLineToPoint(12, 5);
        gc->StrokePath(path);
    }
    gc.reset();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// A thumbnail of a real photo, fitted into the image well.
wxBitmap thumbnail(const std::filesystem::path& file, int width, int height) {
    wxImage image;
    if (!image.LoadFile(file.string())) return wxBitmap();
    // The smaller of the two ratios keeps the proportions and fits both sides: 3000 x 4000 into
    // 160 x 120 uses 0.03 and gives about 90 x 120. A very flat picture could round down to a side
    // of 0, hence the minimum of 1 below. A file that cannot be loaded gives an invalid bitmap.
    const double scale = std::min(double(width) / image.GetWidth(), double(height) / image.GetHeight());
    image.Rescale(std::max(1, int(image.GetWidth() * scale)), std::max(1, int(image.GetHeight() * scale)),
                  wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

TEST(WXThumbnailsScreenshot, ThirtyPhotosHoveredSelectedCheckedAndEditing) {
    KX_REQUIRE_GUI();
    std::vector<std::filesystem::path> photos;
    const std::filesystem::path folder = "/usr/share/forensics-samples/original-files";
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if ((ext == ".jpg" || ext == ".JPG" || ext == ".png") && entry.file_size() > 1000)
                photos.push_back(entry.path());
        }
    }
    if (photos.empty()) GTEST_SKIP() << "package forensics-samples-files is not installed";
    // Directory iteration has no fixed order; sorting gives the same picture for the same set of
    // files.
    std::sort(photos.begin(), photos.end());

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Thumbnails", wxDefaultPosition, wxSize(900, 260));
    frame->SetBackgroundColour(wxColour(0xF5, 0xF8, 0xFB));
    // Here the frame owns the strip, as usual for child windows, so destroying the frame at the
    // end is enough.
    auto* strip = new WXThumbnails(frame);
    WXUtils::WXThumbnailsSettings s = strip->getSettings();
    s.imageWidth = 160;
    s.imageHeight = 120;
    s.labelHeight = 26;
    s.selectionFrame = 4;
    s.imageSpacing = 12;
    s.colorBackgroundGradientLeft = wxColour(0xE3, 0xEA, 0xF1);
    s.colorBackgroundGradientRight = wxColour(0xF5, 0xF8, 0xFB);
    s.colorFrame = wxColour(0xC9, 0xD4, 0xDE);
    s.colorFrameHover = wxColour(0x9F, 0xB8, 0xCC);
    s.colorFrameSelected = wxColour(0x2A, 0x6F, 0x97);
    s.colorFrameSelectedHover = wxColour(0x3A, 0x85, 0xB0);
    s.colorImageBackground = *wxWHITE;
    s.colorImageBackgroundHover = wxColour(0xEA, 0xF2, 0xF8);
    s.colorLabel = wxColour(0x1F, 0x2B, 0x36);
    s.colorLabelHover = wxColour(0x1E, 0x6F, 0xA8);
    s.colorLabelInvalidName = wxColour(0xB2, 0x3A, 0x3A);
    strip->setSettings(s);
    strip->setLeftButtonBitmaps(drawButton(true, wxColour(0x2A, 0x6F, 0x97), wxColour(0x1F, 0x55, 0x73)),
                                drawButton(true, wxColour(0x3A, 0x85, 0xB0), wxColour(0x1F, 0x55, 0x73)),
                                drawButton(true, wxColour(0x1F, 0x55, 0x73), wxColour(0x1F, 0x55, 0x73)),
                                drawButton(true, wxColour(0xB8, 0xC4, 0xCE), wxColour(0xA0, 0xAE, 0xBA)));
    strip->setRightButtonBitmaps(drawButton(false, wxColour(0x2A, 0x6F, 0x97), wxColour(0x1F, 0x55, 0x73)),
                                 drawButton(false, wxColour(0x3A, 0x85, 0xB0), wxColour(0x1F, 0x55, 0x73)),
                                 drawButton(false, wxColour(0x1F, 0x55, 0x73), wxColour(0x1F, 0x55, 0x73)),
                                 drawButton(false, wxColour(0xB8, 0xC4, 0xCE), wxColour(0xA0, 0xAE, 0xBA)));
    strip->setCheckboxBitmaps(drawCheckbox(false, false), drawCheckbox(true, false), drawCheckbox(false, true),
                              drawCheckbox(true, true));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(strip, 1, wxEXPAND);
    frame->SetSizer(sizer);
    for (int i = 0; i < 30; ++i) {
        // Starts over from the first photo when there are fewer than 30. Each label keeps the
        // extension of its photo, as in File001.jpg.
        const auto& photo = photos[i % photos.size()];
        WXUtils::WXThumbnailsItem* item = strip->appendItem(wxString::Format("File%03d%s", i + 1,
                                                                             photo.extension().string().c_str()));
        item->setBitmap(thumbnail(photo, s.imageWidth, s.imageHeight));
        // Clears the second box of every three, so the picture shows both states.
        item->setChecked(i % 3 != 1);
    }
    frame->Centre();
    frame->Show();
    frame->Raise();
    // Up to here nothing is checked; the loop gives the window system about 200 ms to map, size
    // and paint the frame.
    for (int i = 0; i < 20; ++i) {
        GuiSession::pump();
        wxMilliSleep(10);
    }
    // Hover and editing are set once the frame has settled, and captured
    // right away: on the shared display another test's new window may take
    // the focus (ending the editing) or pass under the pointer.
    strip->scrollBy(90);
    strip->setSelection(2);
    wxMouseEvent motion(wxEVT_MOTION);
    const auto& g = strip->getGeometry();
    // 40 pixels in from the corner is past the frame of 4 and inside the 160 x 120 image. The
    // position is taken after the scrolling and the selection, as both may change the offset.
    motion.SetPosition(g.itemBox(3, strip->getScrollOffset()).GetTopLeft() + wxPoint(40, 40));
    strip->GetEventHandler()->ProcessEvent(motion);
    strip->startEditing(4);
    for (int i = 0; i < 3; ++i) {
        GuiSession::pump();
        wxMilliSleep(10);
    }
    // Paints what is still pending right away, since the capture reads the screen and not the
    // strip's own rendering.
    frame->Update();
    const wxRect area(strip->GetScreenPosition(), strip->GetSize());
    const wxBitmap shot = GuiSession::grabScreen(area);
    ASSERT_TRUE(shot.SaveFile(KX_BUILD_DIR "/widgets-strip-screenshot.png", wxBITMAP_TYPE_PNG));
    // Checked after the capture: if the edit or the hover had been lost in the meantime, the saved
    // picture would not show the intended states.
    EXPECT_TRUE(strip->isEditing());
    EXPECT_EQ(strip->getHover().index, 3);
    frame->Destroy();
    GuiSession::pump();
}

}  // namespace
