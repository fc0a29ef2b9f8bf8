#include "CopyLedger.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using KX::CopyLedger;
using KX::WriteRun;
using Runs = std::vector<WriteRun>;

// Each step: the runs of one find and whether the ledger takes them.
struct Step {
    Runs runs;
    bool taken;
};

struct Case {
    const char* name;
    uint64_t allowance;
    std::vector<Step> steps;
};

TEST(CopyLedgerTest, RepeatsTakeAtMostHalfOfWhatIsLeft) {
    const Case cases[] = {
        {"disjoint finds are never repeats", 0,
         {{{{0, 100}}, true}, {{{100, 50}}, true}, {{{1000, 10}, {200, 5}}, true}, {{{150, 0}}, true}}},
        {"the same range twice needs room", 100,
         {{{{0, 100}}, true}, {{{0, 100}}, false}, {{{0, 50}}, true}, {{{0, 25}}, true}, {{{0, 13}}, false}}},
        {"only the part copied before counts", 100,
         {{{{0, 100}}, true}, {{{60, 100}}, true}, {{{150, 30}}, true}, {{{100, 70}}, false}}},
        {"runs repeating each other within one find", 10,
         {{{{0, 8}, {2, 8}}, false}, {{{0, 8}, {6, 4}}, true}, {{{20, 3}, {0, 5}}, false}}},
        {"a find spanning several earlier ones", 60,
         {{{{0, 10}}, true}, {{{20, 10}}, true}, {{{40, 10}}, true}, {{{0, 50}}, true}, {{{0, 50}}, false}}},
        {"runs ending at the top of the offsets", 4,
         {{{{UINT64_MAX - 10, 100}}, true}, {{{UINT64_MAX - 2, 2}}, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyLedger ledger(c.allowance);
        for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(ledger.take(c.steps[i].runs), c.steps[i].taken) << i;
    }
}

// A cut find claims the rest of a small medium; a whole one inside that span
// may take all that is left of the allowance, a guess only half.
TEST(CopyLedgerTest, WholeFindsMayTakeAllThatIsLeft) {
    CopyLedger guessed(100), whole(100);
    for (CopyLedger* ledger : {&guessed, &whole}) ASSERT_TRUE(ledger->take({{0, 100}}));
    EXPECT_FALSE(guessed.take({{20, 70}}));
    EXPECT_TRUE(whole.take({{20, 70}}, true));
    EXPECT_TRUE(whole.take({{10, 15}}, true));
    EXPECT_FALSE(whole.take({{0, 20}}, true)) << "15 left";
    EXPECT_LE(whole.repeated(), 100u);
}

// Finds at every position of a medium, each claiming the rest of it: the
// bytes taken stay within twice the medium.
TEST(CopyLedgerTest, HeadersAtEverySectorCopyAtMostTwiceTheMedium) {
    const uint64_t medium = 1 << 20;
    CopyLedger ledger(medium);
    uint64_t copied = 0;
    for (uint64_t start = 0; start < medium; start += 512)
        if (ledger.take({{start, medium - start}})) copied += medium - start;
    EXPECT_LE(copied, 2 * medium);
    EXPECT_LE(ledger.repeated(), medium);
}

}  // namespace
