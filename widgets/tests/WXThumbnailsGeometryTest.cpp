/*
 * Checks the layout arithmetic of a scrolling thumbnail strip without creating a window, from one
 * fixed set of measures. The settings are laid out first, then the client area; the resulting
 * rectangles are compared directly, and points are turned back into a zone and an item index by
 * hitTest(). Narrow clients, missing buttons and negative settings cover the cases in which a size
 * could become zero or less.
 */
#include "widgets/WXThumbnailsGeometry.h"

#include <gtest/gtest.h>

namespace {

using WXUtils::ThumbnailHit;

// Margins 5, spacing 10, image 100 x 80, frame 5, label row 20; buttons
// 20 x 30 on a 400 x 150 client with a 16-pixel scroll bar. The items area
// is (30, 12, 340, 110); items are 110 x 110 boxes every 120 pixels.
WXUtils::WXThumbnailsGeometry makeGeometry() {
    WXUtils::WXThumbnailsSettings settings;
    settings.outerFrame = 5;
    settings.buttonToImage = 5;
    settings.imageSpacing = 10;
    settings.imageWidth = 100;
    settings.imageHeight = 80;
    settings.selectionFrame = 5;
    settings.labelHeight = 20;
    WXUtils::WXThumbnailsGeometry geometry;
    // The items come first: layoutArea() is not given the margins, yet its result depends on them,
    // so it works with what this call stored.
    geometry.layoutItems(settings);
    geometry.layoutArea(wxSize(400, 150), 16, wxSize(20, 30), wxSize(20, 30));
    return geometry;
}

TEST(WXThumbnailsGeometry, ButtonsAndItemsAreaFollowTheClient) {
    const auto geometry = makeGeometry();
    // The scroll bar leaves 150 - 16 = 134 rows, so a button 30 high starts at (134 - 30) / 2 =
    // 52. The right one starts at 400 - 5 - 20 = 375.
    EXPECT_EQ(geometry.leftButton, wxRect(5, 52, 20, 30));
    EXPECT_EQ(geometry.rightButton, wxRect(375, 52, 20, 30));
    // x is 5 + 20 + 5 = 30, and the same on the right leaves 400 - 60 = 340 columns. An item is 5
    // + 80 + 20 + 5 = 110 high, so y is (134 - 110) / 2 = 12.
    EXPECT_EQ(geometry.itemsArea, wxRect(30, 12, 340, 110));
    EXPECT_EQ(geometry.itemPitch, 120);
    EXPECT_EQ(geometry.image, wxRect(5, 5, 100, 80));
    // The check box is a square as high as the label row, and the label gets the remaining 100 -
    // 20 = 80 columns.
    EXPECT_EQ(geometry.checkbox, wxRect(5, 85, 20, 20));
    EXPECT_EQ(geometry.label, wxRect(25, 85, 80, 20));
}

TEST(WXThumbnailsGeometry, HitTestFindsEveryZone) {
    struct Case {
        int x, y, count, offset;
        // Holds zone and index. The table uses zone 0 for nothing, 1 and 2 for the buttons, 3 for
        // an item's frame, 4 for its image, 5 for its label and 6 for its check box. The index is
        // 0 where no item is hit.
        ThumbnailHit hit;
        const char* what;
    };
    // The position in the strip is x - 30 + offset; divided by the pitch of 120 it gives the item,
    // and the remainder gives the place inside it. x = 140 leaves 110, the first column of the
    // gap, and x = 31 with offset 120 gives 121, which is item 1 at column 1.
    const Case cases[] = {
        {10, 60, 5, 0, {1, 0}, "left button"},
        {380, 60, 5, 0, {2, 0}, "right button"},
        {394, 81, 5, 0, {2, 0}, "right button, last pixel"},
        {395, 60, 5, 0, {0, 0}, "right of the right button"},
        {31, 13, 5, 0, {3, 0}, "frame of item 0"},
        {40, 20, 5, 0, {4, 0}, "image of item 0"},
        {40, 100, 5, 0, {6, 0}, "check box of item 0"},
        {60, 100, 5, 0, {5, 0}, "label of item 0"},
        {139, 50, 5, 0, {3, 0}, "last column of item 0's box"},
        {140, 50, 5, 0, {0, 0}, "gap after item 0"},
        {149, 50, 5, 0, {0, 0}, "last column of the gap"},
        {151, 50, 5, 0, {3, 1}, "frame of item 1"},
        {155, 50, 5, 0, {4, 1}, "image of item 1"},
        {155, 50, 1, 0, {0, 0}, "right of the last item"},
        {40, 5, 5, 0, {0, 0}, "above the items area"},
        {40, 122, 5, 0, {0, 0}, "below the items area"},
        {31, 13, 5, 120, {3, 1}, "scrolled by one pitch"},
        {31, 13, 5, 20, {3, 0}, "scrolled inside item 0"},
        {28, 50, 5, 0, {0, 0}, "between left button and area"},
    };
    const auto geometry = makeGeometry();
    for (const Case& c : cases) {
        const ThumbnailHit hit = geometry.hitTest(wxPoint(c.x, c.y), c.count, c.offset);
        EXPECT_EQ(hit.zone, c.hit.zone) << c.what;
        EXPECT_EQ(hit.index, c.hit.index) << c.what;
    }
}

TEST(WXThumbnailsGeometry, NarrowClientLeavesNoItemsAreaAndNoButtons) {
    auto geometry = makeGeometry();
    // Margins and buttons take 30 pixels on each side, so a client 60 wide leaves nothing for the
    // items.
    geometry.layoutArea(wxSize(60, 150), 16, wxSize(20, 30), wxSize(20, 30));
    EXPECT_TRUE(geometry.itemsArea.IsEmpty());
    for (int x = 0; x < 60; ++x) EXPECT_FALSE(geometry.hitTest(wxPoint(x, 60), 5, 0).onItem()) << x;

    // The layout can be redone on the same object; the item measures stay as they were.
    geometry.layoutArea(wxSize(400, 150), 16, wxSize(0, 0), wxSize(0, 0));
    EXPECT_TRUE(geometry.leftButton.IsEmpty());
    EXPECT_EQ(geometry.itemsArea.x, 10) << "outer frame and button gap only";
}

// Skin values read as -1 when missing or mistyped must not make the pitch 0
// or negative (the strip divides by it).
TEST(WXThumbnailsGeometry, ClampedSettingsKeepThePitchPositive) {
    WXUtils::WXThumbnailsSettings broken;
    broken.outerFrame = broken.buttonToImage = broken.imageSpacing = -1;
    broken.imageWidth = broken.imageHeight = broken.selectionFrame = broken.labelHeight = -1;
    const WXUtils::WXThumbnailsSettings settings = broken.clamped();
    // Image sizes are raised to 1 while the other measures only go up to 0, so the pitch is 1 + 0
    // + 0 = 1 even when every setting is -1.
    EXPECT_EQ(settings.imageWidth, 1);
    EXPECT_EQ(settings.imageHeight, 1);
    for (int size : {settings.outerFrame, settings.buttonToImage, settings.imageSpacing, settings.selectionFrame,
                     settings.labelHeight})
        EXPECT_EQ(size, 0);
    WXUtils::WXThumbnailsGeometry geometry;
    geometry.layoutItems(settings);
    EXPECT_EQ(geometry.itemPitch, 1);
}

}  // namespace
