// What the burn window burns and offers, apart from its window.
#include <gtest/gtest.h>

#include <filesystem>

#include "recovery-app/SavedFinds.h"
#include "recovery-ui/BurnWindowRules.h"
#include "testsupport/ScratchFolder.h"

namespace KXUI {
namespace {

// A save split between two folders, and a third folder moved away: every
// find still where it was saved is burnt, whichever folder holds it.
TEST(BurnFiles, EverySavedFindStillThereAcrossFolders) {
    ScratchFolder root;
    const std::string a = root.write("first/a.jpg", "12345");
    const std::string b = root.write("second/b.txt", "xy");
    const std::string c = root.write("first/c.jpg", "1");
    const std::string gone = root.write("third/d.jpg", "zzz");
    // The file d.jpg still exists after this, but no longer under the path it was saved as, so it
    // must drop out.
    std::filesystem::rename(root / "third", root / "third moved");

    // The paths go in as a, b, gone, c and come out as a, c, b: finds of one folder stay together,
    // so c moves ahead of b. The last path was never written and drops out like the moved one.
    const auto files = collectBurnFiles(KXApp::locateSavedFinds({a, b, gone, c, root / "second/deleted.jpg"}));
    // An assertion, as the lines below index three entries.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, a);
    EXPECT_EQ(files[0].size, 5u);
    EXPECT_EQ(files[1].path, c);
    EXPECT_EQ(files[2].path, b);
    EXPECT_EQ(files[2].size, 2u);
    EXPECT_FALSE(files[0].burnt);
}

TEST(BurnFigures, RemainingDiscsRoundUp) {
    struct Case {
        uint64_t pending, disc, discs;
    };
    // One byte past a full disc already needs a second one, an exact fit does not, and nothing
    // pending needs none.
    const Case cases[] = {
        {0, kCDBytes, 0},          {1, kCDBytes, 1},           {kCDBytes, kCDBytes, 1},
        {kCDBytes + 1, kCDBytes, 2}, {kDVDBytes, kDVDBytes, 1}, {kDVDBytes + 1, kDVDBytes, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(remainingDiscs(c.pending, c.disc), c.discs) << c.pending;
}

TEST(BurnControlsRules, EachStateOffersItsControls) {
    struct Case {
        bool controller;
        BurnState state;
        bool cancelRequested;
        int rows;
        bool start, cancel, grid;
    };
    // Start needs a controller, the idle state and exactly one chosen row, which only the third
    // case has; two rows turn it off just as none does. The grid is locked while waiting or
    // writing and comes back after either end. Cancel goes off once a cancel was requested or the
    // burn has ended.
    const Case cases[] = {
        {false, bsIdle, false, 1, false, false, true},
        {true, bsIdle, false, 0, false, true, true},  // no recorder chosen (or none there)
        {true, bsIdle, false, 1, true, true, true},
        {true, bsIdle, false, 2, false, true, true},
        {true, bsWaitingForMedia, false, 1, false, true, false},
        {true, bsWriting, false, 1, false, true, false},
        {true, bsWriting, true, 1, false, false, false},  // Cancel once only
        {true, bsCompletedOK, false, 1, false, false, true},
        {true, bsFailed, true, 1, false, false, true},
    };
    // No saved find left to burn: Start stays off, Cancel closes.
    const BurnControls none = burnControls(true, bsIdle, false, 1, false);
    // The last argument, false, is what turns Start off: the same first four values stand in the
    // table above with Start on.
    EXPECT_FALSE(none.start);
    EXPECT_TRUE(none.cancel);
    for (const Case& c : cases) {
        const BurnControls controls = burnControls(c.controller, c.state, c.cancelRequested, c.rows);
        EXPECT_EQ(controls.start, c.start) << getBurnStateName(c.state) << " rows " << c.rows;
        EXPECT_EQ(controls.cancel, c.cancel) << getBurnStateName(c.state) << " rows " << c.rows;
        EXPECT_EQ(controls.grid, c.grid) << getBurnStateName(c.state) << " rows " << c.rows;
    }
}

TEST(BurnControlsRules, CloseOnlyWhenNoBurnRuns) {
    // The loop walks the states by number, so it covers those from bsIdle to bsFailed. A new state
    // between them is expected to refuse closing until it is named in the condition below.
    for (int32_t state = bsIdle; state <= bsFailed; ++state)
        EXPECT_EQ(canCloseBurn(BurnState(state)), state == bsIdle || state == bsCompletedOK || state == bsFailed)
            << getBurnStateName(state);
}

// The end never says "burnt" for a burn that failed, and a disc left half
// written is told only then.
TEST(BurnTextsRules, EachEndHasItsWords) {
    struct Case {
        BurnState state;
        bool noRecorder, partial, incomplete;
        const char* status;
        const char* message;
        bool told;
    };
    // The third case has an incomplete disc while still writing, and nothing is told yet; the last
    // one has the same flag after a failure, and it is. A partial burn changes the words of a
    // completed end, but not those of a failed one.
    const Case cases[] = {
        {bsIdle, false, false, false, "WindowBurn.StatusIdle", "", false},
        {bsIdle, true, false, false, "WindowBurn.StatusNoRecorder", "", false},
        {bsWriting, false, false, true, "WindowBurn.StatusWriting", "", false},
        {bsCompletedOK, false, false, false, "WindowBurn.StatusCompletedOK", "WindowBurn.MessageCompleted", false},
        {bsCompletedOK, false, true, false, "WindowBurn.StatusCompletedSome", "WindowBurn.MessageCompletedSome", false},
        {bsFailed, false, false, false, "WindowBurn.StatusFailed", "WindowBurn.MessageFailed", false},
        {bsFailed, false, true, true, "WindowBurn.StatusFailed", "WindowBurn.MessageFailed", true},
    };
    for (const Case& c : cases) {
        // The checks below carry no text of their own, so the trace tells which case broke.
        SCOPED_TRACE(std::string(getBurnStateName(c.state)) + (c.partial ? " partial" : "") +
                     (c.incomplete ? " incomplete" : ""));
        const BurnTexts texts = burnTexts(c.state, c.noRecorder, c.partial, c.incomplete);
        EXPECT_EQ(texts.status, c.status);
        EXPECT_EQ(texts.message, c.message);
        // Title and message come as a pair: both are set at an end, and both are empty before it.
        EXPECT_EQ(texts.title.empty(), texts.message.empty());
        if (c.state == bsFailed) { EXPECT_EQ(texts.title, "WindowBurn.MessageFailedTitle"); }
        EXPECT_EQ(texts.discIncomplete, c.told);
    }
}

}  // namespace
}  // namespace KXUI
