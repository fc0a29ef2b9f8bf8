// What the Scan page shows for each state of its scan, the progress text's
// variables, and the fit of a preview into its area.
#include <gtest/gtest.h>

#include "recovery-ui/ScanPageState.h"

namespace {

using KXUI::ScanPageInputs;

TEST(ScanPageState, WordPercentAndButtonsFollowTheScan) {
    struct Case {
        const char* name;
        // Filled by position, and most cases leave out the trailing members, which then take the
        // struct's defaults. The ninth value, whether resuming can help, must act as true when
        // left out: "out of space" expects Resume, while the same case with an explicit false does
        // not.
        ScanPageInputs in;
        const char* word;
        // Not simply the percentage passed in: without a controller 40 becomes 0, and a scan that
        // completed shows 100 even if 0 or 80 was last reported. Cancelled and failed scans keep
        // the number they reached.
        int32_t percent;
        bool pause, resume, stop;
    };
    // The order of the checks shows where inputs compete. The eighth value, everything full,
    // changes the word only for pause reason 1; with reason 2 the word stays ScanPausedAccess. A
    // pause by the user, reason 0, keeps Resume even when the ninth value is false. While
    // finishing, the word stays ScanFinishing although 3 blocks were unreadable.
    const Case cases[] = {
        {"no controller yet", {false, false, resOK, false, 0, 40}, "ScanInactive", 0, false, false, false},
        {"running", {true, false, resOK, false, 0, 42}, "ScanActive", 42, true, false, true},
        {"paused by the user", {true, false, resOK, true, 0, 42}, "ScanPaused", 42, false, true, true},
        {"out of space", {true, false, resOK, true, 1, 42}, "ScanPausedSpace", 42, false, true, true},
        {"out of space everywhere", {true, false, resOK, true, 1, 42, 0, true}, "ScanPausedSpaceAll", 42, false,
         true, true},
        {"access denied, others full", {true, false, resOK, true, 2, 42, 0, true}, "ScanPausedAccess", 42, false,
         true, true},
        {"access denied", {true, false, resOK, true, 2, 42}, "ScanPausedAccess", 42, false, true, true},
        {"no usable work place", {true, false, resOK, true, 3, 42}, "ScanPausedNoWorkPlace", 42, false, true, true},
        // Resume is offered for a stall only while it can help.
        {"out of space, none made", {true, false, resOK, true, 1, 42, 0, false, false}, "ScanPausedSpace", 42, false,
         false, true},
        {"access denied, unchanged", {true, false, resOK, true, 2, 42, 0, false, false}, "ScanPausedAccess", 42, false,
         false, true},
        {"no usable work place, unchanged", {true, false, resOK, true, 3, 42, 0, false, false},
         "ScanPausedNoWorkPlace", 42, false, false, true},
        {"paused by the user, no room anywhere", {true, false, resOK, true, 0, 42, 0, false, false}, "ScanPaused", 42,
         false, true, true},
        {"completed", {true, true, resOK, false, 0, 0}, "ScanCompleted", 100, false, false, false},
        {"cancelled", {true, true, resCancelled, false, 0, 100}, "ScanCanceled", 100, false, false, false},
        {"failed", {true, true, resOutOfSpace, false, 0, 100}, "ScanFailed", 100, false, false, false},
        // Stopped early: the bar shows where, not 100.
        {"stopped at 9", {true, true, resCancelled, false, 0, 9}, "ScanCanceled", 9, false, false, false},
        {"stopped at 0", {true, true, resCancelled, false, 0, 0}, "ScanCanceled", 0, false, false, false},
        // Unreadable blocks are told while running and at every end.
        {"running, unreadable", {true, false, resOK, false, 0, 42, 3}, "ScanActiveErrors", 42, true, false, true},
        {"completed, unreadable", {true, true, resOK, false, 0, 80, 3}, "ScanCompletedErrors", 100, false, false, false},
        {"stopped, unreadable", {true, true, resCancelled, false, 0, 8, 3}, "ScanCanceledErrors", 8, false, false, false},
        {"failed, unreadable", {true, true, resNotReady, false, 0, 8, 3}, "ScanFailedErrors", 8, false, false, false},
        // Stopped, finishing the finds taken: only Stop again (which ends it).
        {"finishing", {true, false, resOK, false, 0, 30, 3, false, true, true}, "ScanFinishing", 30, false, false,
         true},
    };
    for (const Case& c : cases) {
        const KXUI::ScanPageState state = KXUI::evaluateScanPage(c.in);
        EXPECT_EQ(state.word, c.word) << c.name;
        EXPECT_EQ(state.percent, c.percent) << c.name;
        EXPECT_EQ(state.pause, c.pause) << c.name;
        EXPECT_EQ(state.resume, c.resume) << c.name;
        EXPECT_EQ(state.stop, c.stop) << c.name;
    }
}

// Both rates and the block count lie above 4294967296, the range of 32 bits. If one were narrowed
// on its way into the text, 6000000000 would show as 1705032704.
TEST(ScanPageState, RatesAboveFourGigabytesASecondDoNotWrap) {
    const uint64_t rate = 6'000'000'000ull;
    // The overall rate is one higher than the current one so that swapping the two arguments would
    // be noticed.
    Translation::Variables variables =
        KXUI::makeScanProgressVariables(7, "The operation was cancelled.", rate, rate + 1, 12, 5'000'000'000ull, 70);
    EXPECT_EQ(variables.get("BPSCurrent"), "6000000000");
    EXPECT_EQ(variables.get("BPSOverall"), "6000000001");
    // Units are decimal, so 6000000001 is divided by 1000000000 and shown with one digit after the
    // point; the extra 1 disappears only here, not in BPSOverall.
    EXPECT_EQ(variables.get("RateOverall"), "6.0\u00a0GB/s");  // a no-break space
    EXPECT_EQ(variables.get("ErrorBlockCount"), "5000000000");
    EXPECT_EQ(variables.get("Reason"), "The operation was cancelled.");
    EXPECT_EQ(variables.get("Progress"), "7");
    EXPECT_EQ(variables.get("FileCount"), "12");
}

// The remaining time follows from elapsed time and percentage, elapsed * (100 - percent) /
// percent, and not from the rate: 10 seconds at 1 percent give 990 seconds, or 0:16:30. At 0
// percent this would divide by zero, hence the dashes.
TEST(ScanPageState, ElapsedAndRemainingTimeAndRateForAPerson) {
    struct Case {
        int32_t percent;
        uint64_t rate;
        int64_t elapsed;
        const char *rateText, *elapsedText, *remainingText;
    };
    // The unit is chosen before rounding, which is why 999999 stays in kB and reads 1000 rather
    // than 1.0 MB. kB values have no decimals, MB values have one. Hours are not padded, minutes
    // and seconds are.
    const Case cases[] = {
        {0, 0, 10, "0\u00a0kB/s", "0:00:10", "--:--"},            // nothing to estimate from yet
        {1, 150'000'000, 10, "150.0\u00a0MB/s", "0:00:10", "0:16:30"},
        {50, 2'500'000, 3725, "2.5\u00a0MB/s", "1:02:05", "1:02:05"},
        {100, 999'999, 60, "1000\u00a0kB/s", "0:01:00", "0:00:00"},
    };
    for (const Case& c : cases) {
        // The rate goes in as the overall one and the current rate is 0, so RateOverall must not
        // be taken from the current rate.
        const Translation::Variables variables = KXUI::makeScanProgressVariables(c.percent, "", 0, c.rate, 0, 0, c.elapsed);
        EXPECT_EQ(variables.get("RateOverall"), c.rateText) << c.percent;
        EXPECT_EQ(variables.get("ElapsedTime"), c.elapsedText) << c.percent;
        EXPECT_EQ(variables.get("RemainingTime"), c.remainingText) << c.percent;
    }
}

TEST(ScanPageState, PreviewsShrinkToTheirAreaButNeverGrow) {
    struct Case {
        // Bitmap size, then area size, then the expected result.
        int bw, bh, w, h, width, height;
    };
    // The smaller of w / bw and h / bh scales both sides, limited to 1. A bitmap of 401x300 gets
    // 300 * 400 / 401 = 299.25, cut to 299, and 300x600 is halved by its height to 150x300. For
    // 2000x1 the height would be 0.2 and is raised to 1. An empty bitmap must be caught before the
    // division; like an area that is too small, it gives 0x0, which callers can take as nothing to
    // draw.
    const Case cases[] = {
        {400, 300, 400, 300, 400, 300},  // exactly the area: unchanged
        {100, 50, 400, 300, 100, 50},    // smaller: never enlarged
        {401, 300, 400, 300, 400, 299},  // one pixel wider: scaled, aspect kept
        {2000, 1, 400, 300, 400, 1},     // a side never below 1
        {300, 600, 400, 300, 150, 300},  // limited by the height
        {400, 300, 9, 300, 0, 0},        // area too small: nothing shown
        {0, 0, 400, 300, 0, 0},          // no bitmap
    };
    for (const Case& c : cases) {
        const KXUI::PreviewSize size = KXUI::fitPreview(c.bw, c.bh, c.w, c.h);
        EXPECT_EQ(size.width, c.width) << c.bw << "x" << c.bh << " in " << c.w << "x" << c.h;
        EXPECT_EQ(size.height, c.height) << c.bw << "x" << c.bh << " in " << c.w << "x" << c.h;
    }
}

}  // namespace
