// The search for the extent of an unreadable area: few reads where a whole
// area fails, every readable block at its edges kept, a block that fails once
// asked again, and a stop or a medium that goes away obeyed at once.
#include "devices/UnreadableArea.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

using Devices::AreaSearchLimits;
using Devices::findUnreadableArea;
using Devices::UnreadableArea;

constexpr uint64_t kLimit = 1000;

// Blocks in [badFirst, badEnd) fail; each read of a block in [onceFirst,
// onceEnd) fails the first time it is asked (the caller's read of the first
// failed block counts). From `notReadyFrom` on every read is resNotReady.
class FakeMedium : public Devices::BlockProbe {
public:
    uint64_t badFirst = 0, badEnd = 0;
    uint64_t onceFirst = 0, onceEnd = 0;
    uint64_t notReadyFrom = UINT64_MAX;
    uint32_t stopAfter = UINT32_MAX;
    std::vector<uint64_t> asked;

    ResultCode readBlock(uint64_t block) override {
        asked.push_back(block);
        EXPECT_LT(block, kLimit);
        if (block >= notReadyFrom) return resNotReady;
        if (block >= badFirst && block < badEnd) return resIOError;
        if (block >= onceFirst && block < onceEnd && m_failedOnce.insert(block).second) return resIOError;
        return resOK;
    }
    bool stopped() override { return asked.size() >= stopAfter; }
    void failedBefore(uint64_t block) { m_failedOnce.insert(block); }

private:
    std::set<uint64_t> m_failedOnce;
};

TEST(UnreadableArea, BoundsTheAreaInAFewReadsAndKeepsItsEdges) {
    struct Case {
        const char* name;
        uint64_t badFirst, badEnd;  // the failed block is badFirst
        uint64_t budgetMs;
        uint64_t first, end;
        uint32_t failedReads;
    } cases[] = {
        // Ahead to 11, edge 10 again.
        {"one block", 10, 11, 30000, 10, 11, 1},
        {"two blocks", 10, 12, 30000, 10, 12, 3},
        // 11, 13, 17, ..., 137 fail, 265 reads, back to 138; both edges again.
        {"128 blocks", 10, 138, 30000, 10, 138, 9},
        {"2048 blocks", 10, 2058 > kLimit ? kLimit : 2058, 30000, 10, kLimit, 12},
        {"no time for the edges", 10, 138, 0, 10, 138, 7},
        // 137 reads; on the way back 136 fails.
        {"127 blocks", 10, 137, 30000, 10, 137, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMedium medium;
        medium.badFirst = c.badFirst;
        medium.badEnd = c.badEnd;
        const UnreadableArea area = findUnreadableArea(c.badFirst, resIOError, {kLimit, c.budgetMs}, medium);
        EXPECT_FALSE(area.stopped);
        EXPECT_EQ(area.first, c.first);
        EXPECT_EQ(area.end, c.end);
        EXPECT_EQ(area.code, resIOError);
        EXPECT_EQ(area.failedReads, c.failedReads);
        // Every block outside the area that was asked read; none asked twice
        // save the edges.
        std::map<uint64_t, int> times;
        for (uint64_t block : medium.asked) ++times[block];
        for (const auto& [block, count] : times) {
            if (block != c.first && block != c.end - 1) EXPECT_EQ(count, 1) << block;
        }
    }
}

// Every read of the area fails once and works the second time: the edges asked
// again, at once or later, bring every block back; a bad area asked later
// stays as it was bounded, its edges asked once more each.
TEST(UnreadableArea, ABlockThatFailedOnceIsAskedAgainAtOnceOrLater) {
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "later" : "at once");
        FakeMedium medium;
        medium.onceFirst = 10;
        medium.onceEnd = 138;
        medium.failedBefore(10);
        UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, later ? 0u : 30000u}, medium);
        if (later) {
            EXPECT_EQ(area.first, 10u);
            EXPECT_EQ(area.end, 138u);
            const size_t bounded = medium.asked.size();
            Devices::retryUnreadableEdges(area, 30000, medium);
            ASSERT_GT(medium.asked.size(), bounded);
            EXPECT_EQ(medium.asked[bounded], 10u);
        }
        EXPECT_EQ(area.first, area.end);
        std::map<uint64_t, int> times;
        for (uint64_t block : medium.asked) ++times[block];
        for (uint64_t block = 10; block < 138; ++block) EXPECT_GE(times[block], block == 10 ? 1 : 2) << block;
    }
    FakeMedium medium;
    medium.badFirst = 10;
    medium.badEnd = 138;
    UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 0}, medium);
    const size_t bounded = medium.asked.size();
    Devices::retryUnreadableEdges(area, 30000, medium);
    EXPECT_EQ(area.first, 10u);
    EXPECT_EQ(area.end, 138u);
    EXPECT_EQ(std::vector<uint64_t>(medium.asked.begin() + bounded, medium.asked.end()),
              (std::vector<uint64_t>{10, 137}));
}

TEST(UnreadableArea, StopsAtOnceWhenToldOrWhenTheMediumGoes) {
    {
        FakeMedium medium;
        medium.badFirst = 10;
        medium.badEnd = 500;
        medium.stopAfter = 3;
        const UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 30000}, medium);
        EXPECT_TRUE(area.stopped);
        EXPECT_EQ(medium.asked.size(), 3u);
    }
    {
        FakeMedium medium;
        medium.badFirst = 10;
        medium.badEnd = 500;
        medium.notReadyFrom = 40;
        const UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 30000}, medium);
        EXPECT_FALSE(area.stopped);
        EXPECT_EQ(area.notReadyFrom, 41u);  // 11, 13, 17, 25, then 41
        EXPECT_EQ(medium.asked.back(), 41u);
        EXPECT_EQ(area.first, 10u);
        EXPECT_EQ(area.end, kLimit);
    }
    {
        // Nothing past the limit is asked, even when the area runs to it.
        FakeMedium medium;
        medium.badFirst = 10;
        medium.badEnd = kLimit;
        const UnreadableArea area = findUnreadableArea(10, resIOError, {20, 30000}, medium);
        EXPECT_EQ(area.end, 20u);
        for (uint64_t block : medium.asked) EXPECT_LT(block, 20u);
    }
}

}  // namespace
