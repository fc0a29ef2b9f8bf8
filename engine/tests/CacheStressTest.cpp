// Many views reading at random through one small cache: every byte must match the
// medium, and everything the cache started or allocated must be gone afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "CacheTestSupport.h"
#include "SegmentBufferPool.h"
#include "engine/BlockReaderCache.h"
#include "engine/BlockReaderCacheView.h"
#include "engine/CacheTestThread.h"
#include "engine/KestrixImpl.h"
#include "enginetesting/FaultInjectingBlockReader.h"
#include "enginetesting/FunctionThread.h"
#include "enginetesting/MemoryBlockReader.h"
#include "platform/CrtRandom.h"

namespace {

using DeviceUtils::BlockReaderCache;
using DeviceUtils::BlockReaderCacheView;
using DeviceUtils::SegmentBufferPool;

// Once no view holds a segment, every segment becomes idle as soon as the
// read-ahead still queued has been read.
bool allIdleSoon(const BlockReaderCache& cache) {
    for (int i = 0; i < 2000; ++i) {
        if (cache.getCachedSegmentCount() == cache.getIdleSegmentCount()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(CacheStress, EightViewsRandomReadsThroughOneMegabyte) {
    const size_t threadsBefore = countThreads();
    const int64_t buffersBefore = SegmentBufferPool::getLiveBufferCount();
    // 4 MiB and a bit: 129 segments, the last mostly past the end.
    const std::vector<uint8_t> medium = EngineTesting::makePatternBytes(4 * 1024 * 1024 + 3 * 512, 11);
    const uint64_t mismatches = [&] {
        EngineTesting::MemoryBlockReader memory(medium, 512);
        EngineTesting::FaultInjectingBlockReader reader(memory);  // adds a lock per read
        BlockReaderCache cache(reader);
        cache.setMemoryLimit(1024 * 1024);
        EXPECT_EQ(cache.getMemoryLimit(), 1024u * 1024);
        const std::vector<uint8_t> truth = paddedTruth(medium, cache.getSegmentCount(), kSegment);
        const uint64_t size = truth.size();

        std::vector<uint64_t> bad(8, 0);
        std::vector<uint64_t> served(8, 0);
        {
            std::vector<std::unique_ptr<BlockReaderCacheView>> views;
            std::vector<std::unique_ptr<EngineTesting::FunctionThread>> threads;
            for (int t = 0; t < 8; ++t) views.push_back(std::make_unique<BlockReaderCacheView>(cache));
            for (int t = 0; t < 8; ++t) {
                threads.push_back(std::make_unique<EngineTesting::FunctionThread>([&, t] {
                    std::mt19937_64 random(1000 + t);
                    BlockReaderCacheView& view = *views[t];
                    for (int i = 0; i < 3000; ++i) {
                        if (i % 100 == 0) view.setReadAhead(random() % (64 * kSegment));
                        const uint32_t length = 1 + random() % kSegment;
                        // Mostly near the previous reads, sometimes anywhere.
                        const uint64_t offset = random() % (size - length + 1);
                        const uint8_t* p = view.getData(offset, length);
                        if (!p) {
                            ++bad[t];
                            continue;
                        }
                        ++served[t];
                        if (std::memcmp(p, truth.data() + offset, length) != 0) ++bad[t];
                    }
                }));
            }
            threads.clear();  // joins
        }
        for (int t = 0; t < 8; ++t) EXPECT_EQ(served[t], 3000u) << "thread " << t;
        // Views are gone: nothing is referenced, all that stays is idle.
        EXPECT_TRUE(allIdleSoon(cache));
        // The budget is soft: reads ahead of an acquirer that passed the budget
        // check may take the map past twice the limit, by at most one depth each.
        EXPECT_LE(cache.getCachedSegmentCount(), 2u * 32 + 8 * 16);
        uint64_t total = 0;
        for (uint64_t b : bad) total += b;
        return total;
    }();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(countThreads(), threadsBefore);
    EXPECT_EQ(SegmentBufferPool::getLiveBufferCount(), buffersBefore);
}

TEST(CacheStress, CacheTestRunsAndCleansUp) {
    const size_t threadsBefore = countThreads();
    const int64_t buffersBefore = SegmentBufferPool::getLiveBufferCount();
    {
        EngineTesting::MemoryBlockReader reader(std::vector<uint8_t>(300 * kSegment), 512);
        BlockReaderCache cache(reader);
        cache.setMemoryLimit(1024 * 1024);
        EXPECT_EQ(KX::KestrixImpl::runCacheTest(cache, 300), resOK);
        EXPECT_TRUE(allIdleSoon(cache));
        EXPECT_EQ(countThreads(), threadsBefore + 1);  // the cache's own thread
    }
    EXPECT_EQ(countThreads(), threadsBefore);
    EXPECT_EQ(SegmentBufferPool::getLiveBufferCount(), buffersBefore);
}

TEST(CacheStress, RandomUInt64TakesBitsEightToFifteenOfEachDraw) {
    Platform::crtSrand(1);
    int draws[8];
    for (int& d : draws) d = Platform::crtRand();
    uint64_t expected = 0;
    for (int d : draws) expected = (expected << 8) | ((d >> 8) & 0xFF);
    Platform::crtSrand(1);
    EXPECT_EQ(KX::randomUInt64(), expected);
}

}  // namespace
