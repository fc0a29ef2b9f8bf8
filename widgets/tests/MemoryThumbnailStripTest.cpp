/*
 * Runs the shared strip contract against the in-memory strip, then checks its own redraw counter
 * and simulated user input.
 */
#include <memory>

#include <gtest/gtest.h>

#include "widgets-testing/MemoryThumbnailStrip.h"
#include "widgets-testing/ThumbnailStripContract.h"

namespace {

// Hands the strip out through its base type, which is how the typed suite can stay independent of
// the implementation.
struct MemoryStripFactory {
    static std::unique_ptr<WXUtils::ThumbnailStrip> create(const WXUtils::StripGeometry& geometry) {
        return std::make_unique<WXUtils::MemoryThumbnailStrip>(geometry);
    }
};

using Factories = ::testing::Types<MemoryStripFactory>;
INSTANTIATE_TYPED_TEST_SUITE_P(MemoryStrip, ThumbnailStripContract, Factories);

// With 1000 / 120 = 8.33, position 8 is still partly in view. Item 15 starts at 1800 and changes
// silently; item 3 starts at 360 and costs one redraw. The count is taken after the inserts, so
// theirs do not matter.
TEST(MemoryThumbnailStrip, ItemChangesRedrawOnlyWhenVisible) {
    WXUtils::MemoryThumbnailStrip strip;  // client 1000, pitch 120: positions 0..8 in view
    for (int i = 0; i < 20; ++i) strip.insertItem(i, "x");
    const int before = strip.getRedrawCount();
    strip.getItem(15)->setLabel("far");
    strip.getItem(15)->setChecked(false);
    EXPECT_EQ(strip.getRedrawCount(), before);
    strip.getItem(3)->setLabel("near");
    EXPECT_EQ(strip.getRedrawCount(), before + 1);
}

// Both attempts ask the handler to validate, but "edited" follows only the accepted one. The click
// unchecks the item, so it must have started checked.
TEST(MemoryThumbnailStrip, RefusedLabelEditKeepsTheLabel) {
    WXUtils::MemoryThumbnailStrip strip;
    WXUtils::RecordingThumbnailsHandler handler;
    strip.insertItem(0, "old");
    strip.setEventHandler(&handler);
    handler.acceptLabels = false;
    EXPECT_FALSE(strip.simulateLabelEdit(0, "new"));
    EXPECT_EQ(strip.getItem(0)->getLabel(), "old");
    handler.acceptLabels = true;
    EXPECT_TRUE(strip.simulateLabelEdit(0, "new"));
    EXPECT_EQ(strip.getItem(0)->getLabel(), "new");
    strip.simulateCheckClick(0);
    EXPECT_FALSE(strip.getItem(0)->isChecked());
    EXPECT_EQ(handler.calls,
              (std::vector<std::string>{"validate 0 new", "validate 0 new", "edited 0", "check 0"}));
}

}  // namespace
