// The order in which the read-ahead thread reads: demanded segments first (in
// index order), then read-ahead segments in ascending order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "CacheTestSupport.h"
#include "engine/BlockReaderCache.h"
#include "engine/BlockReaderCacheThread.h"
#include "engine/BlockReaderCacheView.h"
#include "enginetesting/FunctionThread.h"
#include "enginetesting/GatedBlockReader.h"
#include "enginetesting/MemoryBlockReader.h"

namespace {

using DeviceUtils::BlockReaderCache;
using DeviceUtils::BlockReaderCacheView;
using Queue = std::vector<std::pair<uint32_t, uint64_t>>;

bool waitForQueue(const BlockReaderCache& cache, const Queue& expected) {
    for (int i = 0; i < 1000; ++i) {
        if (cache.getThread()->getQueuedRequests() == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(CacheReadOrder, DemandedFirstThenReadAheadAscending) {
    const std::vector<uint8_t> medium = EngineTesting::makePatternBytes(64 * kSegment, 4);
    EngineTesting::MemoryBlockReader memory(medium, 512);
    EngineTesting::GatedBlockReader reader(memory);
    BlockReaderCache cache(reader);
    BlockReaderCacheView a(cache), b(cache), c(cache);
    a.setReadAheadSegments(8);
    b.setReadAheadSegments(4);
    c.setReadAheadSegments(3);
    bool okA = false, okB = false, okC = false;
    auto check = [&](BlockReaderCacheView& view, uint64_t segment, bool& ok) {
        const uint8_t* p = view.getData(segment * kSegment + 100, 64);
        ok = p && std::memcmp(p, medium.data() + segment * kSegment + 100, 64) == 0;
    };

    // Segment 0 is at the gate; 1..7 wait as read-ahead.
    EngineTesting::FunctionThread ta([&] { check(a, 0, okA); });
    ASSERT_TRUE(reader.waitForArrivals(1, 2000));
    ASSERT_TRUE(waitForQueue(cache, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}}));
    // Demanding a queued read-ahead segment promotes it.
    EngineTesting::FunctionThread tb([&] { check(b, 5, okB); });
    ASSERT_TRUE(waitForQueue(cache, {{1, 5}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 6}, {2, 7}}));
    // A new demand joins the demanded ones and brings its own read-ahead.
    EngineTesting::FunctionThread tc([&] { check(c, 20, okC); });
    ASSERT_TRUE(waitForQueue(cache, {{1, 5}, {1, 20}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 6}, {2, 7},
                                     {2, 21}, {2, 22}}));
    reader.open();
    ta.wait();
    tb.wait();
    tc.wait();
    EXPECT_TRUE(okA && okB && okC);
    ASSERT_TRUE(reader.waitForArrivals(11, 2000));
    std::vector<uint64_t> segments;
    for (uint64_t block : reader.getArrivals()) segments.push_back(block / 64);
    EXPECT_EQ(segments, (std::vector<uint64_t>{0, 5, 20, 1, 2, 3, 4, 6, 7, 21, 22}));
}

// Queued read-ahead that nobody else references is dropped farthest first once
// more than twice the depth is waiting; demanded segments are never dropped.
TEST(CacheReadOrder, DistantReadAheadIsDropped) {
    EngineTesting::MemoryBlockReader memory(std::vector<uint8_t>(256 * kSegment), 512);
    EngineTesting::GatedBlockReader reader(memory);
    BlockReaderCache cache(reader);  // depth 16: keep 32
    BlockReaderCacheView a(cache), b(cache), c(cache);
    a.setReadAheadSegments(16);
    b.setReadAheadSegments(16);
    c.setReadAheadSegments(0);
    EngineTesting::FunctionThread ta([&] { a.getData(0, 1); });
    ASSERT_TRUE(reader.waitForArrivals(1, 2000));
    EngineTesting::FunctionThread tb([&] { b.getData(100 * kSegment, 1); });
    EngineTesting::FunctionThread tc([&] { c.getData(200 * kSegment, 1); });
    Queue expected{{1, 100}, {1, 200}};
    for (uint64_t i = 1; i < 16; ++i) expected.push_back({2, i});
    for (uint64_t i = 101; i < 116; ++i) expected.push_back({2, i});
    ASSERT_TRUE(waitForQueue(cache, expected));

    // 30 read-ahead candidates are kept by both (keep 32). A fourth view adds 15
    // more around 50: the farthest (from 50) go until 32 are left.
    BlockReaderCacheView d(cache);
    d.setReadAheadSegments(16);
    EngineTesting::FunctionThread td([&] { d.getData(50 * kSegment, 1); });
    Queue after{{1, 50}, {1, 100}, {1, 200}};
    // Candidates: 1..15, 51..65, 101..115 (45); 13 go, farthest from 50 first:
    // 115 down to 103 (distances 65..53) against 1 (49): the high ones go.
    for (uint64_t i = 1; i < 16; ++i) after.push_back({2, i});
    for (uint64_t i = 51; i < 66; ++i) after.push_back({2, i});
    after.push_back({2, 101});
    after.push_back({2, 102});
    EXPECT_TRUE(waitForQueue(cache, after));
    reader.open();
}

}  // namespace
