// Row arithmetic and when the main window's buttons are enabled.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "diagnosticsapp/MainButtons.h"
#include "diagnosticsapp/RowGeometry.h"

// The first line starts at the top border and the last one ends at the bottom border, with the
// rest spaced evenly between. Here the last starts at 60 - 4 - 14 = 42, and the middle one lies
// halfway between 4 and 42, at 23.
TEST(RowGeometryTest, LinesHugTheBordersAndSpreadBetween) {
    QZMRows::DeviceRowMeasures m;
    m.itemHeight = 60;
    m.lineCount = 3;
    m.verticalTextBorder = 4;
    EXPECT_EQ(QZMRows::lineOffset(m, 0, 14), 4);
    EXPECT_EQ(QZMRows::lineOffset(m, 1, 14), 23);
    EXPECT_EQ(QZMRows::lineOffset(m, 2, 14), 42);
    // A single line has no gap to share out, so it stays at the top border and is not centred.
    m.lineCount = 1;
    EXPECT_EQ(QZMRows::lineOffset(m, 0, 14), 4);
    QZMRows::DeviceRowMeasures unset;  // never read garbage
    EXPECT_EQ(QZMRows::lineOffset(unset, 0, 14), 0);
}

TEST(RowGeometryTest, IconsAndProgress) {
    // The expected values fit half of the spare width under C++ division, which cuts toward zero:
    // (40 - 41) / 2 is 0, while (40 - 42) / 2 is -1 and so starts left of the edge.
    EXPECT_EQ(QZMRows::iconOffset(40, 40), 0);
    EXPECT_EQ(QZMRows::iconOffset(40, 41), 0);  // one pixel wider still drawn at the edge
    EXPECT_LT(QZMRows::iconOffset(40, 42), 0);
    EXPECT_EQ(QZMRows::iconOffset(40, 20), 10);
    struct Case {
        float progress;
        int done;
    };
    // The done width is cut, not rounded: 101 * 0.5 = 50.5 gives 50. Progress outside 0 to 1 is
    // clamped. NaN must end as 0, because it fails every ordered comparison and has no defined
    // conversion to an integer.
    for (const Case& c : {Case{0.5f, 50}, Case{1.0f, 101}, Case{0.0f, 0}, Case{-0.2f, 0}, Case{1.7f, 101},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(QZMRows::progressDoneWidth(101, c.progress), c.done) << c.progress;
    EXPECT_EQ(QZMRows::progressDoneWidth(-3, 0.5f), 0);
}

// A line ends at a blank where it can, inside a word only where the word alone
// is too wide; no character but the blank a line ends at is lost.
TEST(RowGeometryTest, TextWrapsAtBlanksAndKeepsEveryCharacter) {
    // One pixel per character (a UTF-8 character counts once).
    const QZMRows::TextMeasure measure = [](const std::string& text) {
        int32_t width = 0;
        // UTF-8 continuation bytes have the bit form 10xxxxxx, so only the first byte of a
        // character adds to the width.
        for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return width;
    };
    using Lines = std::vector<std::string>;
    struct Case {
        const char* text;
        int32_t width;
        Lines lines;
    };
    // A line may fill the width exactly: the first text has 13 characters, stays whole at 13 and
    // breaks at 12. The rest of a split word shares its line with what follows, as in "89 b".
    // Width 0 still puts one character on each line, so wrapping always moves on, and an empty
    // text still gives one line.
    const Case cases[] = {
        {"Done in 5.1 s", 40, {"Done in 5.1 s"}},
        {"Done in 5.1 s", 13, {"Done in 5.1 s"}},
        {"Done in 5.1 s", 12, {"Done in 5.1", "s"}},
        {"Failed: Blocks 131072 to 132095 (from byte 67108864) could not be read.", 20,
         {"Failed: Blocks", "131072 to 132095", "(from byte 67108864)", "could not be read."}},
        {"a 0123456789 b", 4, {"a", "0123", "4567", "89 b"}},
        {"abc", 1, {"a", "b", "c"}},
        {"abc", 0, {"a", "b", "c"}},
        {"\xc3\xa9t\xc3\xa9 \xe2\x80\xa6", 2, {"\xc3\xa9t", "\xc3\xa9", "\xe2\x80\xa6"}},
        {"first\nsecond line", 20, {"first", "second line"}},
        {"", 10, {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(QZMRows::wrapLines(c.text, c.width, measure), c.lines) << c.text << " at " << c.width;

    // The expected heights fit all text lines at 15 pixels plus three vertical spaces, but at
    // least itemHeight: 2 * 15 + 18 = 48 is raised to 52, 4 * 15 + 18 = 78, and 5 * 15 + 18 = 93.
    QZMRows::OperationRowMeasures m;
    m.itemHeight = 52;
    m.verticalSpace = 6;
    EXPECT_EQ(QZMRows::operationRowHeight(m, 1, 1, 15), 52);
    EXPECT_EQ(QZMRows::operationRowHeight(m, 1, 3, 15), 78);
    EXPECT_EQ(QZMRows::operationRowHeight(m, 2, 3, 15), 93);
}

TEST(MainButtonsTest, WhichButtonsAreEnabledWhen) {
    using QZMMainButtons::Situation;
    // One expected flag can stand for several buttons: wizards covers diagnostics, benchmark and
    // repair, and options also covers rescan and exit.
    struct Case {
        const char* what;
        Situation situation;  // selected, running, pending, wizards, report
        bool wizards, options, start, cancel, report;
    };
    // A run outweighs everything else: in its row a device is selected and operations are pending,
    // yet the wizards and Start are off and only Cancel is turned on. The report button does not
    // depend on the run.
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
