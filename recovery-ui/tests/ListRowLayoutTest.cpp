// Row geometry of the device and brand lists: where the text lines and the
// icon of a row go.
#include <gtest/gtest.h>

#include "recovery-ui/ListRowLayout.h"

using namespace KXUI;

TEST(ListRowLayoutTest, LinesStartAtTheTopBorderEndAtTheBottomBorderAndSpreadBetween) {
    struct Case {
        int itemHeight, border, lineCount, textHeight;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        {60, 5, 3, 14, {5, 23, 41}},  // gap (60 - 10 - 42) / 2 = 4
        {40, 4, 2, 12, {4, 24}},
        {40, 4, 1, 12, {4}},          // one line sits at the top border
        {40, 4, 0, 12, {}},
        {54, 3, 4, 11, {3, 15, 27, 40}},  // gap 4/3: positions truncated
    };
    for (const Case& c : cases) {
        ListRowMetrics metrics;
        metrics.itemHeight = c.itemHeight;
        metrics.verticalTextBorder = c.border;
        metrics.lineCount = c.lineCount;
        EXPECT_EQ(textLineOffsets(metrics, c.textHeight), c.offsets) << c.itemHeight << " " << c.lineCount;
    }
}

TEST(ListRowLayoutTest, IconsAreCentredAndNeverDrawnWhenLargerThanTheArea) {
    ListRowMetrics metrics;
    metrics.itemHeight = 40;
    metrics.iconWidth = 32;
    wxPoint offset;
    EXPECT_TRUE(iconOffset(metrics, wxSize(32, 40), offset));
    EXPECT_EQ(offset, wxPoint(0, 0));
    EXPECT_TRUE(iconOffset(metrics, wxSize(20, 21), offset));
    EXPECT_EQ(offset, wxPoint(6, 9));
    EXPECT_FALSE(iconOffset(metrics, wxSize(40, 20), offset));
    EXPECT_FALSE(iconOffset(metrics, wxSize(20, 41), offset));
}
