// Row arithmetic and when the main window's buttons are enabled.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diagnosticsapp/MainButtons.h"
#include "diagnosticsapp/RowGeometry.h"

TEST(RowGeometryTest, LinesHugTheBordersAndSpreadBetween) {
    QZMRows::DeviceRowMeasures m;
    m.itemHeight = 60;
    m.lineCount = 3;
    m.verticalTextBorder = 4;
    EXPECT_EQ(QZMRows::lineOffset(m, 0, 14), 4);
    EXPECT_EQ(QZMRows::lineOffset(m, 1, 14), 23);
    EXPECT_EQ(QZMRows::lineOffset(m, 2, 14), 42);
    m.lineCount = 1;
    EXPECT_EQ(QZMRows::lineOffset(m, 0, 14), 4);
    QZMRows::DeviceRowMeasures unset;  // never read garbage
    EXPECT_EQ(QZMRows::lineOffset(unset, 0, 14), 0);
}

TEST(RowGeometryTest, IconsAndProgress) {
    EXPECT_EQ(QZMRows::iconOffset(40, 40), 0);
    EXPECT_EQ(QZMRows::iconOffset(40, 41), 0);  // one pixel wider still drawn at the edge
    EXPECT_LT(QZMRows::iconOffset(40, 42), 0);
    EXPECT_EQ(QZMRows::iconOffset(40, 20), 10);
    struct Case {
        float progress;
        int done;
    };
    for (const Case& c : {Case{0.5f, 50}, Case{1.0f, 101}, Case{0.0f, 0}, Case{-0.2f, 0}, Case{1.7f, 101},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(QZMRows::progressDoneWidth(101, c.progress), c.done) << c.progress;
    EXPECT_EQ(QZMRows::progressDoneWidth(-3, 0.5f), 0);
}

TEST(MainButtonsTest, WhichButtonsAreEnabledWhen) {
    using QZMMainButtons::Situation;
    struct Case {
        const char* what;
        Situation situation;  // selected, running, pending, wizards, report
        bool wizards, options, start, cancel, report;
    };
    const Case cases[] = {
        {"nothing selected", {false, false, false, true, true}, false, true, false, false, true},
        {"a device selected", {true, false, false, true, true}, true, true, false, false, true},
        {"operations waiting", {true, false, true, true, true}, true, true, true, false, true},
        {"a run is active", {true, true, true, true, true}, false, false, false, true, true},
        {"no wizards installed", {true, false, false, false, false}, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        const QZMMainButtons::States s = QZMMainButtons::buttonStates(c.situation);
        EXPECT_EQ(s.diagnostics, c.wizards) << c.what;
        EXPECT_EQ(s.benchmark, c.wizards) << c.what;
        EXPECT_EQ(s.repair, c.wizards) << c.what;
        EXPECT_EQ(s.options, c.options) << c.what;
        EXPECT_EQ(s.rescan, c.options) << c.what;
        EXPECT_EQ(s.exit, c.options) << c.what;
        EXPECT_EQ(s.start, c.start) << c.what;
        EXPECT_EQ(s.cancel, c.cancel) << c.what;
        EXPECT_EQ(s.report, c.report) << c.what;
        EXPECT_TRUE(s.help && s.about) << c.what;
    }
}
