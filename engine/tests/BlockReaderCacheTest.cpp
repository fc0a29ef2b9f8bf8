/*
 * Tests the block cache over in-memory media: how it sizes segments and its memory limit, shares
 * and reuses segments, reads ahead, makes acquirers wait and trims idle segments. Requests are
 * counted through a wrapping reader, which shows whether data came from the cache or the medium.
 * Each acquired segment must be released before it can go idle and be trimmed.
 */
#include "engine/BlockReaderCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/BlockReaderCacheThread.h"
#include "engine/BlockReaderCacheView.h"
#include "enginetesting/FaultInjectingBlockReader.h"
#include "enginetesting/FunctionThread.h"
#include "enginetesting/MemoryBlockReader.h"
#include "testsupport/LogCapture.h"

namespace {

using DeviceUtils::BlockReaderCache;
using DeviceUtils::BlockReaderCacheView;
using EngineTesting::FaultInjectingBlockReader;
using EngineTesting::MemoryBlockReader;

constexpr uint32_t KiB = 1024;
constexpr uint32_t MiB = 1024 * 1024;

// Segment sizes are brought between 16 KiB and 512 KiB, then down to whole blocks: 32768 holds 63
// blocks of 520, which is 32760 bytes. The count rounds up, so 52000 bytes need 2 such segments
// and 40960 bytes need 3 of 16384.
TEST(BlockReaderCache, SegmentGeometry) {
    struct Case {
        uint32_t blockSize;
        size_t mediumBytes;
        uint32_t requested;
        uint32_t segmentSize;
        uint64_t segmentCount;
    } cases[] = {
        {512, 1000 * 512, 0x8000, 32768, 16},  // last segment: blocks 960..999 exist
        {520, 100 * 520, 0x8000, 32760, 2},    // rounded down to whole blocks
        {4096, 10 * 4096, 1000, 16384, 3},     // raised to 16 KiB
        {512, 4 * MiB, 4 * MiB, 512 * KiB, 8}, // lowered to 512 KiB
        {512, 0, 0x8000, 32768, 0},
    };
    for (const Case& c : cases) {
        MemoryBlockReader reader(std::vector<uint8_t>(c.mediumBytes), c.blockSize);
        BlockReaderCache cache(reader, c.requested);
        SCOPED_TRACE(::testing::Message() << c.blockSize << "/" << c.requested);
        EXPECT_EQ(cache.getStatus(), resOK);
        EXPECT_EQ(cache.getSegmentSize(), c.segmentSize);
        EXPECT_EQ(cache.getSegmentCount(), c.segmentCount);
        EXPECT_EQ(cache.getBlockCount(), reader.getBlockCount());
        // The count is one past the last valid index, and for an empty medium that is index 0.
        EXPECT_EQ(cache.acquireSegment(c.segmentCount, 1), nullptr);
    }
}

// A block size that leaves no whole block in the largest segment (or none at all)
// would give a segment size of 0; such readers are refused.
TEST(BlockReaderCache, RefusesReadersWithoutAWholeBlockPerSegment) {
    struct Case {
        uint32_t blockSize;
        ResultCode status;
    } cases[] = {{1 * MiB, resNotSupported}, {0, resInvalidParameter}};
    // A block of 1 MiB does not fit the 512 KiB maximum. A refused cache can still be called, and
    // viewed, but has no thread and serves nothing.
    for (const Case& c : cases) {
        MemoryBlockReader reader(std::vector<uint8_t>(2 * MiB), c.blockSize);
        BlockReaderCache cache(reader);
        EXPECT_EQ(cache.getStatus(), c.status);
        EXPECT_EQ(cache.getSegmentCount(), 0u);
        EXPECT_EQ(cache.getThread(), nullptr);
        EXPECT_EQ(cache.acquireSegment(0, 16), nullptr);
        BlockReaderCacheView view(cache);
        EXPECT_EQ(view.getData(0, 1), nullptr);
    }
}

// The limit is kept in whole segments, at most 1 GiB and at least twice the read-ahead depth.
// Before the start that is 2 x 16 x 32 KiB = 1 MiB.
TEST(BlockReaderCache, MemoryLimitRules) {
    MemoryBlockReader reader(std::vector<uint8_t>(64 * KiB), 512);
    BlockReaderCache cache(reader);
    EXPECT_EQ(cache.getMemoryLimit(), 0x2000000u);
    EXPECT_EQ(cache.getReadAheadDepth(), 16u);
    struct Case {
        uint32_t requested;
        uint32_t stored;
    } cases[] = {
        {0x40000001, 0x40000000},             // clamped to 1 GiB
        {256, 1 * MiB},                       // raised to 1 MiB (= 2 x 16 segments)
        {16 * MiB + 32 * KiB, 16 * MiB + 32 * KiB},
        {16 * MiB + 32 * KiB + 256, 16 * MiB + 32 * KiB},  // whole segments
    };
    for (const Case& c : cases) {
        cache.setMemoryLimit(c.requested);
        EXPECT_EQ(cache.getMemoryLimit(), c.stored) << c.requested;
    }

    // Running depth 128: the limit holds at least twice that many segments.
    cache.setMemoryLimit(1 * MiB);
    // Starting raises the depth and, with it, the limit already stored: 2 x 128 x 32 KiB = 8 MiB,
    // without another call to set it.
    cache.start();
    EXPECT_EQ(cache.getReadAheadDepth(), 128u);
    EXPECT_EQ(cache.getMemoryLimit(), 8 * MiB);
    cache.setMemoryLimit(2 * MiB);
    EXPECT_EQ(cache.getMemoryLimit(), 8 * MiB);
    cache.setMemoryLimit(16 * MiB);
    EXPECT_EQ(cache.getMemoryLimit(), 16 * MiB);
}

TEST(BlockReaderCache, SharedSegmentIsReadOnceAndReusedAfterRelease) {
    MemoryBlockReader memory(EngineTesting::makePatternBytes(64 * 32 * KiB), 512);
    FaultInjectingBlockReader reader(memory);
    BlockReaderCache cache(reader);
    // A hint of 0 keeps read-ahead out, so the request count below shows reads of this segment
    // alone.
    DeviceUtils::CacheSegment* first = cache.acquireSegment(3, 0);
    DeviceUtils::CacheSegment* second = cache.acquireSegment(3, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(reader.getRequests().size(), 1u);
    cache.releaseSegment(first);
    cache.releaseSegment(second);
    // Two acquisitions need two releases; after the second the segment is idle but still cached,
    // so acquiring it again costs no read.
    EXPECT_EQ(cache.getIdleSegmentCount(), 1u);
    DeviceUtils::CacheSegment* again = cache.acquireSegment(3, 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(reader.getRequests().size(), 1u);
    EXPECT_EQ(cache.getIdleSegmentCount(), 0u);
    cache.releaseSegment(again);
}

// The hint counts the demanded segment itself, so 0 and 1 both give one read and 4 gives three
// more. A hint of 100 is cut to the depth of 16, or to the 4 segments left from index 60 of 64.
TEST(BlockReaderCache, ReadAheadFollowsTheHintUpToTheDepth) {
    struct Case {
        uint32_t hint;
        uint64_t index;
        size_t expectedReads;
    } cases[] = {{0, 5, 1}, {1, 5, 1}, {4, 5, 4}, {100, 5, 16}, {100, 60, 4}};  // 64 segments
    for (const Case& c : cases) {
        MemoryBlockReader memory(std::vector<uint8_t>(64 * 32 * KiB), 512);
        FaultInjectingBlockReader reader(memory);
        BlockReaderCache cache(reader);
        cache.releaseSegment(cache.acquireSegment(c.index, c.hint));
        // Read-ahead completes after the demanded segment; wait for it to settle.
        for (int i = 0; i < 200 && reader.getRequests().size() < c.expectedReads; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The loop above ends as soon as the expected number is reached; this extra pause lets any
        // surplus read show up and fail the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto requests = reader.getRequests();
        ASSERT_EQ(requests.size(), c.expectedReads) << "hint " << c.hint;
        for (size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].firstBlock, (c.index + i) * 64);
        EXPECT_EQ(cache.getCachedSegmentCount(), c.expectedReads);
    }
}

// Views holding more than twice the budget make the next acquirer wait until
// they let go; the wait is logged once when it starts and once when it ends.
TEST(BlockReaderCache, AcquirerWaitsWhileViewsHoldTheBudget) {
    LogCapture log;
    MemoryBlockReader reader(std::vector<uint8_t>(128 * 32 * KiB), 512);
    BlockReaderCache cache(reader);
    cache.setMemoryLimit(1 * MiB);  // 32 segments; waiting starts above 64
    std::vector<std::unique_ptr<BlockReaderCacheView>> holders;
    // 1 MiB is 32 segments of 32 KiB. The 65th view is still served because 64 in use is not above
    // twice that; the next acquirer finds 65 and waits.
    for (uint64_t i = 0; i < 65; ++i) {
        holders.push_back(std::make_unique<BlockReaderCacheView>(cache));
        // Without read-ahead each view takes one segment, which keeps the count exact.
        holders.back()->setReadAheadSegments(0);
        ASSERT_NE(holders.back()->getData(i * 32 * KiB, 1), nullptr);
    }
    EXPECT_EQ(cache.getCachedSegmentCount(), 65u);

    std::atomic<bool> served{false};
    BlockReaderCacheView waiter(cache);
    waiter.setReadAheadSegments(0);
    // The waiting call blocks, so it needs its own thread while this one watches the log and later
    // frees the views.
    EngineTesting::FunctionThread thread([&] {
        served = waiter.getData(100 * 32 * KiB, 16) != nullptr;
    });
    for (int i = 0; i < 500 && log.count(Log::llDebug, "Started waiting") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Leaves time for a request served too early to show before the flag is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(log.count(Log::llDebug, "Started waiting for free segment slots: 65 used, 32 target"), 1u);
    EXPECT_FALSE(served.load());

    holders.resize(30);  // 35 segments go idle and can be trimmed
    thread.wait();
    EXPECT_TRUE(served.load());
    EXPECT_EQ(log.count(Log::llDebug, "Started waiting"), 1u);
    EXPECT_EQ(log.count(Log::llDebug, "Completed waiting for free segment slots after "), 1u);
    // Up to 32 segments remain after trimming, plus the one the waiter then read.
    EXPECT_LE(cache.getCachedSegmentCount(), 33u);
}

TEST(BlockReaderCache, LoweringTheLimitTrimsIdleSegmentsOldestFirst) {
    MemoryBlockReader memory(std::vector<uint8_t>(128 * 32 * KiB), 512);
    FaultInjectingBlockReader reader(memory);
    BlockReaderCache cache(reader);
    cache.setMemoryLimit(4 * MiB);
    // Releasing in index order makes segment 0 the oldest. The 4 MiB limit has room for 128
    // segments, so nothing is trimmed yet.
    for (uint64_t i = 0; i < 100; ++i) cache.releaseSegment(cache.acquireSegment(i, 0));
    EXPECT_EQ(cache.getCachedSegmentCount(), 100u);
    cache.setMemoryLimit(1 * MiB);
    // Lowering the limit trims at once, without waiting for the next acquire: 32 of 100 stay,
    // numbers 68 to 99.
    EXPECT_EQ(cache.getCachedSegmentCount(), 32u);
    // The newest releases stayed: acquiring them reads nothing.
    const size_t before = reader.getRequests().size();
    cache.releaseSegment(cache.acquireSegment(99, 0));
    cache.releaseSegment(cache.acquireSegment(68, 0));
    EXPECT_EQ(reader.getRequests().size(), before);
    // The newest segment trimmed, so it must be read again. It comes last because its read adds a
    // segment to a cache already at its limit.
    cache.releaseSegment(cache.acquireSegment(67, 0));
    EXPECT_EQ(reader.getRequests().size(), before + 1);
}

}  // namespace
