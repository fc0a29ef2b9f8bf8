/*
 * Drives a strip through its public interface and checks item numbering, scroll limits,
 * visibility, selection and the notifications sent. Each case calls makeStrip, which builds a
 * filled strip and connects a recording handler to it, then acts on the strip and compares its
 * state and the recorded texts with worked-out positions. The expected call lists are exact in
 * most places, so an extra or repeated notification fails a case just as a missing one does.
 */
#pragma once
// The contract every ThumbnailStrip keeps, as a typed test over a factory.
// An implementation's test instantiates it with a factory type offering
//   static std::unique_ptr<WXUtils::ThumbnailStrip> create(const WXUtils::StripGeometry&);
// A factory that may be unusable (no display for a toolkit strip) also offers
//   static bool available();
// and the cases skip while it answers false. For example:
//   using Factories = ::testing::Types<MyStripFactory>;
//   INSTANTIATE_TYPED_TEST_SUITE_P(MyStrip, ThumbnailStripContract, Factories);
// Geometry used: image 100, spacing 10, frame 5 (pitch 120, box 110), client
// width 500 unless a case says otherwise.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "widgets-testing/MemoryThumbnailStrip.h"
#include "widgets-testing/RecordingThumbnailsHandler.h"
#include "widgets/ThumbnailStrip.h"

// The fixture depends on a template parameter, so the cases have to reach its members through
// this->.
template <typename Factory>
class ThumbnailStripContract : public ::testing::Test {
protected:
    void SetUp() override {
        // The requires test is false for a factory without available(), and the check then drops
        // out at compile time.
        if constexpr (requires { Factory::available(); }) {
            if (!Factory::available()) GTEST_SKIP() << "the strip cannot be made here (no display?)";
        }
    }

    static constexpr int32_t pitch = 120;
    static constexpr int32_t clientWidth = 500;

    // May be called several times in one case; each call replaces the strip and starts with an
    // empty record. The handler is connected after the items are inserted, so filling the strip
    // leaves no entries.
    void makeStrip(int32_t itemCount, int32_t width = clientWidth) {
        WXUtils::StripGeometry geometry;
        geometry.clientWidth = width;
        geometry.imageWidth = 100;
        geometry.imageSpacing = 10;
        geometry.selectionFrame = 5;
        strip = Factory::create(geometry);
        for (int32_t i = 0; i < itemCount; ++i) strip->insertItem(i, wxString::Format("item%d", i));
        handler.calls.clear();
        strip->setEventHandler(&handler);
    }

    std::vector<std::string> labels() {
        std::vector<std::string> result;
        for (int32_t i = 0; i < strip->getItemCount(); ++i) result.push_back(strip->getItem(i)->getLabel().utf8_string());
        return result;
    }

    // Each item stores its own index, so an insert or remove has to renumber the items behind it.
    // This catches one that was missed.
    void expectIndicesArePositions() {
        for (int32_t i = 0; i < strip->getItemCount(); ++i) EXPECT_EQ(strip->getItem(i)->getIndex(), i);
    }

    std::unique_ptr<WXUtils::ThumbnailStrip> strip;
    WXUtils::RecordingThumbnailsHandler handler;
};

TYPED_TEST_SUITE_P(ThumbnailStripContract);

TYPED_TEST_P(ThumbnailStripContract, InsertClampsPositionAndRenumbers) {
    this->makeStrip(3);
    // Position 99 is past the end of three items and is clamped to 3, which appends.
    WXUtils::WXThumbnailsItem* appended = this->strip->insertItem(99, "end");
    EXPECT_EQ(appended->getIndex(), 3);
    WXUtils::WXThumbnailsItem* first = this->strip->insertItem(0, "front");
    EXPECT_EQ(first->getIndex(), 0);
    // A new item starts checked, with an empty key and without a valid bitmap.
    EXPECT_TRUE(first->isChecked());
    EXPECT_TRUE(first->key.empty());
    EXPECT_FALSE(first->getBitmap().IsOk());
    EXPECT_EQ(this->labels(), (std::vector<std::string>{"front", "item0", "item1", "item2", "end"}));
    this->expectIndicesArePositions();
    EXPECT_EQ(this->strip->getItemPitch(), this->pitch);
}

// Unlike insertItem, getItem does not clamp. With two items, 2 is the first position past the end.
TYPED_TEST_P(ThumbnailStripContract, GetItemOutsideTheItemsThrows) {
    this->makeStrip(2);
    EXPECT_THROW(this->strip->getItem(2), std::out_of_range);
    EXPECT_THROW(this->strip->getItem(-1), std::out_of_range);
}

// getVisibleItemCount is an end position counted from item 0, not the number of items on screen:
// at offset 700 it is 10 while the first visible item is 5, so five items show.
TYPED_TEST_P(ThumbnailStripContract, VisibleItemCountIsEndOfPartlyVisibleRange) {
    struct Case {
        int32_t items;
        int32_t offset;
        int32_t first;
        // One past the last item that is at least partly in view.
        int32_t visibleEnd;
    };
    // Client 500, pitch 120: positions 0..4 are at least partly inside.
    const Case cases[] = {{0, 0, 0, 0}, {3, 0, 0, 3}, {10, 0, 0, 5}, {10, 119, 0, 6}, {10, 120, 1, 6},
                          {10, 121, 1, 6}, {10, 700, 5, 10}};
    for (const Case& c : cases) {
        this->makeStrip(c.items);
        this->strip->setScrollOffset(c.offset);
        SCOPED_TRACE(::testing::Message() << c.items << " items at offset " << c.offset);
        EXPECT_EQ(this->strip->getScrollOffset(), c.offset);
        EXPECT_EQ(this->strip->getFirstVisibleItem(), c.first);
        EXPECT_EQ(this->strip->getVisibleItemCount(), c.visibleEnd);
        for (int32_t i = 0; i < c.items; ++i)
            EXPECT_EQ(this->strip->isItemVisible(*this->strip->getItem(i)), c.first <= i && i < c.visibleEnd) << i;
    }
}

TYPED_TEST_P(ThumbnailStripContract, ScrollOffsetIsClampedAndChangesAreReported) {
    this->makeStrip(10);  // maximum offset 10 x 120 - 500 = 700
    this->strip->setScrollOffset(-40);
    EXPECT_EQ(this->strip->getScrollOffset(), 0);
    EXPECT_TRUE(this->handler.calls.empty()) << "no change, no report";
    this->strip->setScrollOffset(5000);
    EXPECT_EQ(this->strip->getScrollOffset(), 700);
    // The offset is already 700, so the record below holds one entry for the two calls.
    this->strip->setScrollOffset(700);
    EXPECT_EQ(this->handler.calls, (std::vector<std::string>{"visible"}));

    this->makeStrip(3);  // everything fits: the offset stays 0
    this->strip->setScrollOffset(50);
    EXPECT_EQ(this->strip->getScrollOffset(), 0);
    EXPECT_TRUE(this->handler.calls.empty());
}

TYPED_TEST_P(ThumbnailStripContract, InsertLeftOfTheViewKeepsTheViewInPlace) {
    this->makeStrip(10);
    // 240 is two pitches, so item2 stands at the left edge.
    this->strip->setScrollOffset(240);
    this->handler.calls.clear();
    this->strip->insertItem(1, "new");
    // The new item pushes item2 from x 240 to x 360, and the offset grows by one pitch to stay
    // with it.
    EXPECT_EQ(this->strip->getScrollOffset(), 360);
    EXPECT_EQ(this->strip->getItem(this->strip->getFirstVisibleItem())->getLabel(), "item2");
    EXPECT_EQ(this->handler.calls, (std::vector<std::string>{"visible"}));

    this->handler.calls.clear();
    // The view now starts at position 3, so position 5 lies to the right of its left edge.
    this->strip->insertItem(5, "inside");  // inside the view: nothing moves
    EXPECT_EQ(this->strip->getScrollOffset(), 360);
    EXPECT_TRUE(this->handler.calls.empty());
}

TYPED_TEST_P(ThumbnailStripContract, RemoveLeftOfTheViewKeepsTheViewInPlace) {
    this->makeStrip(10);
    // 360 is three pitches, so item3 stands at the left edge.
    this->strip->setScrollOffset(360);
    this->handler.calls.clear();
    this->strip->removeItem(0);
    // Nine items allow offsets up to 9 x 120 - 500 = 580, so 240 comes from the one-pitch shift
    // and not from the limit.
    EXPECT_EQ(this->strip->getScrollOffset(), 240);
    EXPECT_EQ(this->strip->getItem(this->strip->getFirstVisibleItem())->getLabel(), "item3");
    EXPECT_EQ(this->handler.calls, (std::vector<std::string>{"visible"}));
    this->expectIndicesArePositions();
}

TYPED_TEST_P(ThumbnailStripContract, SelectionFollowsInsertAndRemove) {
    // With five items the selected boxes stay inside the 500-pixel view; the furthest, at position
    // 3, ends at 360 + 110 = 470. No scrolling happens, so the record holds selection entries
    // alone.
    this->makeStrip(5);
    this->strip->setSelection(2);
    this->handler.calls.clear();

    this->strip->insertItem(2, "before");  // at the selection: it moves up
    EXPECT_EQ(this->strip->getSelection(), 3);
    this->strip->insertItem(4, "after");  // after it: unchanged
    EXPECT_EQ(this->strip->getSelection(), 3);
    this->strip->removeItem(0);  // before it: down by one
    EXPECT_EQ(this->strip->getSelection(), 2);
    this->strip->removeItem(2);  // the selected item itself
    EXPECT_EQ(this->strip->getSelection(), -1);
    // Inserting after the selection adds no entry. A shifted position is reported even though the
    // same item stays selected.
    EXPECT_EQ(this->handler.calls, (std::vector<std::string>{"selection 3", "selection 2", "selection -1"}));
    this->expectIndicesArePositions();

    this->handler.calls.clear();
    // The value -1 means no selection and must not be shifted to 0 by an insert.
    this->strip->insertItem(0, "no selection");
    EXPECT_EQ(this->strip->getSelection(), -1);
    EXPECT_TRUE(this->handler.calls.empty());
}

TYPED_TEST_P(ThumbnailStripContract, SetSelectionClampsAndScrollsIntoView) {
    this->makeStrip(10);
    this->strip->setSelection(42);
    EXPECT_EQ(this->strip->getSelection(), 9);
    // The whole box of item 9 (x 1080, width 110) is in view.
    EXPECT_LE(this->strip->getScrollOffset(), 1080);
    // The box ends at 1190, so an offset of at least 690 is needed. The case accepts any offset
    // that shows the whole box, not one exact value.
    EXPECT_GE(this->strip->getScrollOffset() + this->strip->getClientWidth(), 1080 + 110);
    // Scrolling may be reported as well, but the selection entry has to come last.
    EXPECT_EQ(this->handler.calls.back(), "selection 9");

    this->strip->setSelection(0);
    EXPECT_EQ(this->strip->getScrollOffset(), 0);
    this->handler.calls.clear();
    this->strip->setSelection(0);
    EXPECT_TRUE(this->handler.calls.empty()) << "the same selection is not reported again";
    // Any negative position clears the selection and is stored as -1.
    this->strip->setSelection(-7);
    EXPECT_EQ(this->strip->getSelection(), -1);
    EXPECT_EQ(this->handler.calls, (std::vector<std::string>{"selection -1"}));
}

TYPED_TEST_P(ThumbnailStripContract, WorksWithoutAListener) {
    this->makeStrip(10);
    // The calls below would each notify a listener, so they reach the null checks for both
    // scrolling and selection.
    this->strip->setEventHandler(nullptr);
    this->strip->setScrollOffset(300);
    this->strip->setSelection(1);
    this->strip->insertItem(0, "x");
    this->strip->removeItem(0);
    EXPECT_EQ(this->strip->getSelection(), 1);
    EXPECT_TRUE(this->handler.calls.empty());
}

// googletest needs each case of the suite named here; a new TYPED_TEST_P has to be added to this
// list.
REGISTER_TYPED_TEST_SUITE_P(ThumbnailStripContract, InsertClampsPositionAndRenumbers,
                            GetItemOutsideTheItemsThrows, VisibleItemCountIsEndOfPartlyVisibleRange,
                            ScrollOffsetIsClampedAndChangesAreReported, InsertLeftOfTheViewKeepsTheViewInPlace,
                            RemoveLeftOfTheViewKeepsTheViewInPlace, SelectionFollowsInsertAndRemove,
                            SetSelectionClampsAndScrollsIntoView, WorksWithoutAListener);
