// The report list's row texts and check box hits, and when the view is rebuilt.
#include <gtest/gtest.h>

#include "diagnosticsapp/ReportRefresh.h"
#include "diagnosticsapp/ReportSelection.h"

TEST(ReportSelectionTest, RowTextsKeepTheirNumber) {
    struct Case {
        const char* text;
        bool on;
        const char* whenOn;
        const char* whenOff;
    };
    for (const Case& c : {Case{"0", true, "0:on", "0:off"}, Case{"7:off", false, "7:on", "7:off"},
                          Case{"12:on", true, "12:on", "12:off"}, Case{"  -3:on", true, "-3:on", "-3:off"},
                          Case{"+4", true, "4:on", "4:off"}, Case{"", true, "0:on", "0:off"},
                          Case{"x:off", false, "0:on", "0:off"}, Case{"5:off ", true, "5:on", "5:off"},
                          Case{"99999999999:on", true, "2147483647:on", "2147483647:off"}}) {
        EXPECT_EQ(ReportSelection::isSelectionOn(c.text), c.on) << c.text;
        EXPECT_EQ(ReportSelection::setSelectionState(true, c.text), c.whenOn) << c.text;
        EXPECT_EQ(ReportSelection::setSelectionState(false, c.text), c.whenOff) << c.text;
    }
    EXPECT_EQ(ReportSelection::getStates({"0", "1:off", "2:on"}), (std::vector<bool>{true, false, true}));
}

TEST(ReportSelectionTest, OnlyTheCheckBoxIsHit) {
    for (int x : {8, 12, 25}) EXPECT_TRUE(ReportSelection::isCheckBoxHit(x, 8, 18)) << x;
    for (int x : {7, 26, -1, 100}) EXPECT_FALSE(ReportSelection::isCheckBoxHit(x, 8, 18)) << x;
    EXPECT_FALSE(ReportSelection::isCheckBoxHit(8, 8, 0));  // no check box image
}

// Changes arriving several times a second give one rebuild per second at most.
TEST(ReportRefreshTest, AtMostOneRebuildPerSecond) {
    ReportRefresh refresh;
    const int64_t second = 1700000000LL * 1000000;
    EXPECT_TRUE(refresh.isDue(second));  // a fresh view is built at once
    int rebuilds = 0;
    for (int64_t now = second; now < second + 3000000; now += 100000) {
        refresh.request();
        if (refresh.isDue(now)) {
            refresh.rebuilt(now);
            ++rebuilds;
        }
    }
    EXPECT_EQ(rebuilds, 3);
    EXPECT_TRUE(refresh.isPending());
    // Nothing changed: no rebuild, however late.
    refresh.rebuilt(second + 3000000);
    EXPECT_FALSE(refresh.isDue(second + 9000000));
    refresh.request();
    EXPECT_FALSE(refresh.isDue(second + 3999999));
    EXPECT_TRUE(refresh.isDue(second + 4000000));
}
