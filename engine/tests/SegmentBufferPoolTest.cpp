#include "SegmentBufferPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using DeviceUtils::SegmentBufferPool;

// Buffers carved from several chunks are aligned for direct I/O, never overlap,
// and hold their whole size; freed ones come back most recent first, and only as
// many as asked keep their memory.
TEST(SegmentBufferPool, CarvesAlignedBuffersAndKeepsOnlyWhatItShould) {
    struct Case {
        uint32_t bufferSize;
        size_t stride;  // the size rounded up to whole 4 KiB pages
    } cases[] = {{32768, 32768}, {32760, 32768}, {20480, 20480}, {0x80000, 0x80000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferSize);
        const int64_t liveBefore = SegmentBufferPool::getLiveBufferCount();
        {
            SegmentBufferPool pool(c.bufferSize, 8);
            // More than two chunks' worth.
            const size_t count = 2 * SegmentBufferPool::chunkSize / c.stride + 3;
            std::vector<uint8_t*> buffers;
            for (size_t i = 0; i < count; ++i) {
                uint8_t* buffer = pool.take();
                ASSERT_NE(buffer, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % SegmentBufferPool::alignment, 0u);
                std::memset(buffer, int(i & 0xFF), c.bufferSize);
                buffers.push_back(buffer);
            }
            EXPECT_EQ(SegmentBufferPool::getLiveBufferCount(), liveBefore + int64_t(count));
            std::vector<uint8_t*> sorted = buffers;
            std::sort(sorted.begin(), sorted.end());
            for (size_t i = 1; i < sorted.size(); ++i) EXPECT_GE(size_t(sorted[i] - sorted[i - 1]), c.stride);
            for (size_t i = 0; i < count; ++i) {
                EXPECT_EQ(buffers[i][0], uint8_t(i & 0xFF));
                EXPECT_EQ(buffers[i][c.bufferSize - 1], uint8_t(i & 0xFF));
            }

            for (uint8_t* buffer : buffers) pool.give(buffer);
            EXPECT_EQ(pool.getKeptCount(), 8u);
            EXPECT_EQ(SegmentBufferPool::getLiveBufferCount(), liveBefore + 8);
            // The last kept one first, its bytes untouched.
            EXPECT_EQ(pool.take(), buffers[7]);
            EXPECT_EQ(buffers[7][0], 7);
            // Past the kept ones, buffers whose memory went back come again.
            for (int i = 0; i < 7; ++i) pool.take();
            uint8_t* reused = pool.take();
            EXPECT_NE(std::find(buffers.begin(), buffers.end(), reused), buffers.end());
            std::memset(reused, 0x5A, c.bufferSize);
            pool.give(reused);
            pool.setMaxKept(0);
            EXPECT_EQ(pool.getKeptCount(), 0u);
            EXPECT_EQ(SegmentBufferPool::getLiveBufferCount(), liveBefore + 8);  // the 8 still taken
        }
        EXPECT_EQ(SegmentBufferPool::getLiveBufferCount(), liveBefore);
    }
}

}  // namespace
