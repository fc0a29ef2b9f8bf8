// The search for the extent of an unreadable area: few reads where a whole
// area fails, blocks skipped but never condemned (only a block whose own read
// failed counts as failed), readable blocks between areas read, a block that
// fails once asked again, and a stop or a medium that goes away obeyed at once.
#include "devices/UnreadableArea.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Devices::AreaSearchLimits;
using Devices::BlockRun;
using Devices::findUnreadableArea;
using Devices::UnreadableArea;

constexpr uint64_t kLimit = 1000;

// Blocks in the bad runs fail; each block of the flaky runs fails the first
// time a request reaches it (the caller's read of the first failed block
// counts); a request over the runs flaky per request fails the first time
// that very request is asked. Each failed request is answered after
// `failAfterMs`. From `notReadyFrom` on every read is resNotReady.
class FakeMedium : public Devices::BlockProbe {
public:
    std::vector<BlockRun> bad;
    std::vector<BlockRun> flaky;
    std::vector<BlockRun> flakyPerRequest;
    int failAfterMs = 0;
    uint64_t notReadyFrom = UINT64_MAX;
    uint32_t stopAfter = UINT32_MAX;
    // Every request, as (first block, count).
    std::vector<std::pair<uint64_t, uint32_t>> asked;
    // Failed requests of one block, per block.
    std::map<uint64_t, int> failedAlone;

    ResultCode readBlock(uint64_t block) override { return readBlocks(block, 1); }
    ResultCode readBlocks(uint64_t first, uint32_t count) override {
        asked.emplace_back(first, count);
        EXPECT_LE(first + count, kLimit);
        const ResultCode rc = answer(first, count);
        if (rc != resOK && count == 1) ++failedAlone[first];
        if (rc != resOK && failAfterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(failAfterMs));
        return rc;
    }
    bool stopped() override { return asked.size() >= stopAfter; }
    void failedBefore(uint64_t block) { m_failedOnce.insert(block); }
    bool isBad(uint64_t block) const {
        for (const BlockRun& run : bad)
            if (block >= run.first && block < run.end) return true;
        return false;
    }

private:
    ResultCode answer(uint64_t first, uint32_t count) {
        if (first + count > notReadyFrom) return resNotReady;
        for (const BlockRun& run : flakyPerRequest)
            if (first < run.end && run.first < first + count && m_asked.insert({first, count}).second)
                return resIOError;
        for (uint64_t block = first; block < first + count; ++block) {
            if (isBad(block)) return resIOError;
            for (const BlockRun& run : flaky)
                if (block >= run.first && block < run.end && m_failedOnce.insert(block).second) return resIOError;
        }
        return resOK;
    }
    std::set<uint64_t> m_failedOnce;
    std::set<std::pair<uint64_t, uint32_t>> m_asked;
};

// A block is given up only after two failed reads of its own (the caller's
// read of `failed` is one); the others left are not known.
void expectGivenUpAfterTwoFailures(const UnreadableArea& area, const FakeMedium& medium, uint64_t failed) {
    std::set<uint64_t> notKnown;
    for (const BlockRun& run : Devices::blocksNotKnown(area))
        for (uint64_t block = run.first; block < run.end; ++block) notKnown.insert(block);
    for (const BlockRun& run : area.left)
        for (uint64_t block = run.first; block < run.end; ++block) {
            if (notKnown.count(block)) continue;
            const auto it = medium.failedAlone.find(block);
            EXPECT_GE((it == medium.failedAlone.end() ? 0 : it->second) + (block == failed), 2) << block;
        }
}

// Only a block whose own reads failed is given up as failed (the first, by the
// caller's read), and only a bad one fails twice.
void expectNothingCondemned(const UnreadableArea& area, const FakeMedium& medium, uint64_t failed) {
    for (const auto& [block, count] : area.failures) {
        EXPECT_TRUE(medium.isBad(block) || count < 2) << block;
        if (block != failed) {
            EXPECT_EQ(medium.failedAlone.count(block), 1u) << block;
        }
    }
}

std::vector<BlockRun> runsOf(const std::vector<BlockRun>& runs, uint64_t limit) {
    std::vector<BlockRun> inside;
    for (BlockRun run : runs) {
        if (run.first >= limit) continue;
        run.end = std::min(run.end, limit);
        inside.push_back(run);
    }
    return inside;
}

// Areas read at once (reads that fail at once): the blocks left are exactly the
// bad ones, however the areas lie, and each of them failed twice on its own.
TEST(UnreadableArea, LeavesExactlyTheBadBlocksWhereFailuresAreQuick) {
    struct Case {
        const char* name;
        std::vector<BlockRun> bad;  // the first starts at the failed block
    } cases[] = {
        {"one block", {{10, 11}}},
        {"128 blocks", {{10, 138}}},
        {"to the limit", {{10, kLimit}}},
        // The probe at 25 lands in the second area, 41 reads.
        {"two areas, a gap of 4 blocks", {{10, 20}, {24, 34}}},
        {"two areas, a gap of 1 block", {{10, 26}, {27, 40}}},
        // 265 fails, 521 reads: 210 readable blocks between.
        {"two areas, a gap of 210 blocks", {{10, 300}, {510, 700}}},
        // The probes 11, 13, 17, 25, 41, 73, 137 and 265 each land in an area.
        {"five areas", {{10, 12}, {13, 14}, {17, 30}, {41, 50}, {73, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMedium medium;
        medium.bad = c.bad;
        const UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 30000}, medium);
        EXPECT_FALSE(area.stopped);
        EXPECT_EQ(area.code, resIOError);
        const std::vector<BlockRun> expected = runsOf(c.bad, kLimit);
        EXPECT_EQ(area.left, expected);
        EXPECT_EQ(area.first, expected.front().first);
        EXPECT_EQ(area.end, expected.back().end);
        for (const BlockRun& run : expected)
            for (uint64_t block = run.first; block < run.end; ++block) {
                const auto it = area.failures.find(block);
                ASSERT_NE(it, area.failures.end()) << block;
                EXPECT_EQ(it->second, 2u) << block;
            }
        EXPECT_TRUE(Devices::blocksNotKnown(area).empty());
        expectGivenUpAfterTwoFailures(area, medium, 10);
        expectNothingCondemned(area, medium, 10);
    }
}

// Bounding alone (no time to read what it skipped, as for a hanging medium)
// costs a few failed reads and condemns nothing: the blocks it skipped stay
// untried, and reads of readable blocks are large.
TEST(UnreadableArea, BoundsInAFewReadsAndSkipsWithoutCondemning) {
    struct Case {
        const char* name;
        std::vector<BlockRun> bad;
        BlockRun bounded;
        uint32_t failedReads;
    } cases[] = {
        // Ahead 11 reads.
        {"one block", {{10, 11}}, {10, 11}, 0},
        // 11, 13, 17, ..., 137 fail, 265 reads; back from 265 down to 138
        // in 1, 2, 4, ... blocks, none failing.
        {"128 blocks", {{10, 138}}, {10, 138}, 7},
        // 11 to 73 fail, 137 reads; back 136 fails.
        {"127 blocks", {{10, 137}}, {10, 137}, 7},
        // 25 fails in the second area, 41 reads; back 40, 38-39, 34-37 read, 26-33 fails.
        {"two areas", {{10, 20}, {24, 34}}, {10, 34}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMedium medium;
        medium.bad = c.bad;
        const UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 0}, medium);
        EXPECT_EQ(area.left, (std::vector<BlockRun>{c.bounded}));
        EXPECT_EQ(area.failedReads, c.failedReads);
        expectNothingCondemned(area, medium, 10);
        // Every readable block asked read in few requests: none asked twice.
        std::map<uint64_t, int> times;
        for (const auto& [first, count] : medium.asked)
            for (uint64_t block = first; block < first + count; ++block) ++times[block];
        for (const auto& [block, count] : times) EXPECT_EQ(count, 1) << block;
        EXPECT_LE(medium.asked.size(), 20u);
    }
}

// Every read of the area fails once and works the second time: reading what
// was skipped, at once or later, brings every block back; a bad area asked
// later stays as it was, each block asked at most twice more.
TEST(UnreadableArea, ABlockThatFailedOnceIsAskedAgainAtOnceOrLater) {
    for (const uint64_t blocks : {128u, 900u}) {
        for (const bool later : {false, true}) {
            SCOPED_TRACE(std::to_string(blocks) + (later ? " later" : " at once"));
            FakeMedium medium;
            medium.flaky = {{10, 10 + blocks}};
            medium.failedBefore(10);
            UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, later ? 0u : 30000u}, medium);
            if (later) {
                EXPECT_EQ(area.first, 10u);
                EXPECT_GE(area.end, 10 + blocks);
                const size_t bounded = medium.asked.size();
                Devices::retryUnreadableArea(area, 30000, medium);
                ASSERT_GT(medium.asked.size(), bounded);
            }
            EXPECT_EQ(area.first, area.end);
            EXPECT_TRUE(area.left.empty());
            EXPECT_TRUE(area.failures.empty());
        }
    }
    FakeMedium medium;
    medium.bad = {{10, 138}};
    UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 0}, medium);
    const std::vector<BlockRun> bounded = area.left;
    const size_t asked = medium.asked.size();
    Devices::retryUnreadableArea(area, 30000, medium);
    EXPECT_EQ(area.left, (std::vector<BlockRun>{{10, 138}}));
    // The first block failed the caller's read and one of its own.
    for (uint64_t block = 10; block < 138; ++block)
        EXPECT_EQ(medium.failedAlone[block], block == 10 ? 1 : 2) << block;
    EXPECT_GT(medium.asked.size(), asked);
    // Asked again, each block that failed twice is asked once more.
    const size_t retried = medium.asked.size();
    Devices::retryUnreadableArea(area, 30000, medium);
    EXPECT_EQ(area.left, bounded);
    EXPECT_EQ(medium.asked.size() - retried, 128u);
}

// A hole read between two areas, later: the area keeps two runs.
TEST(UnreadableArea, ALaterTryReadsTheReadableBlocksBetweenAreas) {
    FakeMedium medium;
    medium.bad = {{10, 20}, {24, 40}};
    UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 0}, medium);
    EXPECT_EQ(area.first, 10u);
    EXPECT_EQ(area.end, 40u);
    Devices::retryUnreadableArea(area, 30000, medium);
    EXPECT_EQ(area.left, (std::vector<BlockRun>{{10, 20}, {24, 40}}));
    EXPECT_EQ(area.first, 10u);
    EXPECT_EQ(area.end, 40u);
    expectNothingCondemned(area, medium, 10);
}

// A reader whose every request over the area fails the first time it is
// asked and works the second, each failure answered after a millisecond: the
// time allowed (less than the area's first asks take, with room for a loaded
// machine's late wake-ups) is not spent on first asks, and every block reads,
// at once or later.
TEST(UnreadableArea, ARequestThatFailsTheFirstTimeItIsAskedReadsTheSecond) {
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "later" : "at once");
        FakeMedium medium;
        medium.flakyPerRequest = {{10, 310}};
        medium.failAfterMs = 1;
        ASSERT_NE(medium.readBlock(10), resOK);  // the caller's read
        UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, later ? 0u : 200u}, medium);
        if (later) Devices::retryUnreadableArea(area, 200, medium);
        EXPECT_TRUE(area.left.empty()) << area.leftBlocks() << " blocks left";
        EXPECT_TRUE(area.failures.empty());
    }
}

// The same reader at a tenth of a second a failure (each one hung), with a
// bad block among the 300: the area is only bounded at first, its blocks left
// not known. The later try, once a block asked again at once has read, asks
// each failed request again at once: every block but the bad one reads, and
// that one is given up after two failed reads of its own, where first asks
// alone would have spent the time allowed. Stopped after a few reads, it keeps
// what read, and the blocks it did not read stay not known.
TEST(UnreadableArea, ALaterTryAsksAgainAtOnceWhereTheMediumGivesAtASecondAsk) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "not stopped");
        FakeMedium medium;
        medium.flakyPerRequest = {{10, 310}};
        medium.bad = {{10, 310}};  // until bounded
        medium.failAfterMs = int(Devices::kQuickFailureMs);
        ASSERT_NE(medium.readBlock(10), resOK);  // the caller's read
        UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 0}, medium);
        ASSERT_EQ(area.first, 10u);
        ASSERT_GE(area.end, 310u);
        medium.bad = {{150, 151}};
        if (stop) medium.stopAfter = uint32_t(medium.asked.size()) + 24;
        Devices::retryUnreadableArea(area, 10000, medium);
        EXPECT_EQ(area.stopped, stop);
        std::set<uint64_t> notKnown;
        for (const BlockRun& run : Devices::blocksNotKnown(area))
            for (uint64_t block = run.first; block < run.end; ++block) notKnown.insert(block);
        if (!stop) {
            EXPECT_EQ(area.left, (std::vector<BlockRun>{{150, 151}}));
            EXPECT_TRUE(notKnown.empty());
            expectGivenUpAfterTwoFailures(area, medium, 10);
            continue;
        }
        EXPECT_LT(area.leftBlocks(), 300u);
        for (const BlockRun& run : area.left)
            for (uint64_t block = run.first; block < run.end; ++block)
                EXPECT_TRUE(notKnown.count(block) || block == 150) << block;
    }
}

// Areas whose failed reads hang (a tenth of a second each), with readable
// blocks between them: the later try finds and reads those blocks before the
// time allowed (eight failed reads without a block read) runs out on the
// areas, and every block outside the areas is read. Of the blocks left, those
// told unreadable failed two reads of their own; where the time ran out first
// they are not known.
TEST(UnreadableArea, ReadableBlocksBetweenSlowAreasAreReadBeforeTheTimeRunsOut) {
    struct Case {
        const char* name;
        std::vector<BlockRun> bad;
    } cases[] = {
        {"two areas, 8 blocks apart", {{10, 42}, {50, 82}}},
        {"five areas, 8 blocks apart", {{10, 26}, {34, 50}, {58, 74}, {82, 98}, {106, 122}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMedium medium;
        medium.bad = c.bad;
        medium.failAfterMs = int(Devices::kQuickFailureMs);
        UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 0}, medium);
        // Bounding alone gives up nothing.
        EXPECT_EQ(Devices::blocksNotKnown(area), area.left);
        Devices::retryUnreadableArea(area, 8 * Devices::kQuickFailureMs + 50, medium);
        EXPECT_FALSE(area.stopped);
        for (const BlockRun& run : area.left)
            for (uint64_t block = run.first; block < run.end; ++block)
                EXPECT_TRUE(medium.isBad(block)) << "readable block " << block << " not read";
        ASSERT_FALSE(area.left.empty());
        EXPECT_EQ(area.first, c.bad.front().first);
        EXPECT_EQ(area.end, c.bad.back().end);
        expectGivenUpAfterTwoFailures(area, medium, 10);
    }
}

// Asked for its edges only (as a later try asks every area first), a hanging
// area gives the readable block that bounding skipped at its end, and nothing
// inside it is asked: 11, 13, 17, 25 fail, 41 reads, 40 and 38-39 read back,
// 34-37 fails, so 37 is skipped.
TEST(UnreadableArea, AnAreaAskedForItsEdgesGivesTheirReadableBlocksAndAsksNothingInside) {
    FakeMedium medium;
    medium.bad = {{10, 37}};
    medium.failAfterMs = int(Devices::kQuickFailureMs);
    UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 0}, medium);
    ASSERT_EQ(area.left, (std::vector<BlockRun>{{10, 38}}));
    const size_t bounded = medium.asked.size();
    Devices::retryUnreadableArea(area, 60000, medium, 0, true);
    EXPECT_EQ(area.left, (std::vector<BlockRun>{{10, 37}}));
    for (size_t i = bounded; i < medium.asked.size(); ++i) EXPECT_GE(medium.asked[i].first, 34u);
    EXPECT_LE(medium.asked.size() - bounded, 4u);
}

TEST(UnreadableArea, StopsAtOnceWhenToldOrWhenTheMediumGoes) {
    {
        FakeMedium medium;
        medium.bad = {{10, 500}};
        medium.stopAfter = 3;
        const UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 30000}, medium);
        EXPECT_TRUE(area.stopped);
        EXPECT_EQ(medium.asked.size(), 3u);
    }
    {
        FakeMedium medium;
        medium.bad = {{10, 500}};
        medium.notReadyFrom = 40;
        const UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 30000}, medium);
        EXPECT_FALSE(area.stopped);
        EXPECT_EQ(area.notReadyFrom, 41u);  // 11, 13, 17, 25, then 41
        EXPECT_EQ(medium.asked.back().first, 41u);
        EXPECT_EQ(area.first, 10u);
        EXPECT_EQ(area.end, kLimit);
    }
    {
        // Nothing past the limit is asked, even when the area runs to it.
        FakeMedium medium;
        medium.bad = {{10, kLimit}};
        const UnreadableArea area = findUnreadableArea(10, resIOError, {20, 30000}, medium);
        EXPECT_EQ(area.end, 20u);
        for (const auto& [first, count] : medium.asked) EXPECT_LE(first + count, 20u);
    }
    {
        // A stop amid the later try keeps what is not read so far.
        FakeMedium medium;
        medium.bad = {{10, 200}};
        UnreadableArea area = findUnreadableArea(10, resIOError, {kLimit, 0}, medium);
        const std::vector<BlockRun> bounded = area.left;
        medium.stopAfter = uint32_t(medium.asked.size() + 5);
        Devices::retryUnreadableArea(area, 30000, medium);
        EXPECT_TRUE(area.stopped);
        EXPECT_EQ(area.left, bounded);
    }
}

}  // namespace
