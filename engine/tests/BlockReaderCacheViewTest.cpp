#include "engine/BlockReaderCacheView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CacheTestSupport.h"
#include "engine/BlockReaderCache.h"
#include "enginetesting/FaultInjectingBlockReader.h"
#include "enginetesting/MemoryBlockReader.h"

namespace {

using DeviceUtils::BlockReaderCache;
using DeviceUtils::BlockReaderCacheView;

// 1000 blocks of 512 bytes: 16 segments of 32 KiB, the last holding 40 real blocks.
class CacheViewTest : public ::testing::Test {
protected:
    std::vector<uint8_t> medium = EngineTesting::makePatternBytes(1000 * 512, 5);
    EngineTesting::MemoryBlockReader memory{medium, 512};
    EngineTesting::FaultInjectingBlockReader reader{memory};
    BlockReaderCache cache{reader};
    std::vector<uint8_t> truth = paddedTruth(medium, 16, kSegment);
};

// The reader's known zeros, in bytes of the view, from any offset; none past
// the medium's end, nor through a reader that tells none (one injecting
// faults).
TEST_F(CacheViewTest, KnownZerosAreTheReadersInBytes) {
    memory.holes = {{16, 200}, {900, 1000}};
    uint64_t first = 0, end = 0;
    EXPECT_FALSE(BlockReaderCacheView(cache).findKnownZeros(0, first, end));
    BlockReaderCache direct(memory);
    BlockReaderCacheView view(direct);
    const struct {
        uint64_t offset;
        bool found;
        uint64_t first, end;
    } cases[] = {
        {0, true, 16 * 512, 200 * 512},
        {10000, true, 10000, 200 * 512},
        {200 * 512, true, 900 * 512, 1000 * 512},
        {1000 * 512, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_EQ(view.findKnownZeros(c.offset, first, end), c.found);
        if (!c.found) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(CacheViewTest, ServesGroundTruthOrNull) {
    struct Case {
        uint64_t offset;
        uint32_t length;
        bool served;
    } cases[] = {
        {0, 32768, true},                 // exactly segment 0
        {0, 32769, false},                // longer than one segment
        {32760, 16, true},                // across the first border
        {100000, 5000, true},             // across a later border
        {98304 - 1, 32768, true},         // 65 blocks once aligned, still two segments
        {98304 - 512, 32768, true},       // block-aligned, spans two segments
        {999 * 512, 1024, true},          // last real block and the zero tail
        {1000 * 512, 2048, true},         // zero tail only
        {16 * kSegment - 10, 10, true},   // the very end of the last segment
        {16 * kSegment - 10, 11, false},  // past the last segment
        {16 * kSegment, 1, false},
        {UINT64_MAX - 4, 10, false},      // offset + length wraps
        {4096, 0, false},                 // zero length
    };
    BlockReaderCacheView view(cache);
    for (const Case& c : cases) {
        const uint8_t* p = view.getData(c.offset, c.length);
        ASSERT_EQ(p != nullptr, c.served) << c.offset << "+" << c.length;
        if (p) {
            EXPECT_EQ(0, std::memcmp(p, truth.data() + c.offset, c.length)) << c.offset;
        }
    }
    EXPECT_EQ(view.getBlockSize(), 512u);
    EXPECT_EQ(view.getBlockCount(), 1000u);
    EXPECT_EQ(view.getMaxDataLength(), kSegment);
    EXPECT_EQ(view.alignOffset(100000), 98304u);
}

TEST_F(CacheViewTest, StitchedBlocksServeLaterReadsWithoutTheCache) {
    BlockReaderCacheView view(cache);
    view.setReadAheadSegments(0);
    const uint8_t* stitched = view.getData(32760, 16);  // blocks 63 and 64
    ASSERT_NE(stitched, nullptr);
    const size_t reads = reader.getRequests().size();
    EXPECT_EQ(reads, 2u);
    // Segment 1 is still held; drop it from the cache's view of things by reading
    // elsewhere, then come back inside the stitched blocks.
    ASSERT_NE(view.getData(5 * kSegment, 4), nullptr);
    const uint8_t* inside = view.getData(32770, 8);
    EXPECT_EQ(inside, stitched + 10);
    EXPECT_EQ(0, std::memcmp(inside, truth.data() + 32770, 8));
    const uint8_t* edge = view.getData(63 * 512, 1024);
    EXPECT_EQ(edge, stitched - (32760 - 63 * 512));
    EXPECT_EQ(reader.getRequests().size(), reads + 1);  // only segment 5 was read
}

TEST_F(CacheViewTest, ReadAheadSetting) {
    BlockReaderCacheView view(cache);
    EXPECT_EQ(view.getReadAheadSegments(), 16u);
    struct Case {
        uint64_t bytes;
        uint32_t segments;
    } cases[] = {{1, 1}, {0, 0}, {32768, 1}, {32769, 2}, {1ull << 40, 8192}};
    for (const Case& c : cases) {
        view.setReadAhead(c.bytes);
        EXPECT_EQ(view.getReadAheadSegments(), c.segments) << c.bytes;
    }
    view.setReadAheadSegments(100000);
    EXPECT_EQ(view.getReadAheadSegments(), 8192u);
    cache.start();
    EXPECT_EQ(BlockReaderCacheView(cache).getReadAheadSegments(), 128u);
}

TEST_F(CacheViewTest, ClosedViewAnswersNullButKeepsItsGeometry) {
    BlockReaderCacheView view(cache);
    BlockReaderCacheView other(cache);
    ASSERT_NE(view.getData(0, 16), nullptr);
    view.close();
    EXPECT_TRUE(view.isClosed());
    EXPECT_EQ(view.getData(0, 16), nullptr);
    EXPECT_EQ(view.getData(32760, 16), nullptr);
    EXPECT_EQ(view.getBlockCount(), 1000u);
    EXPECT_EQ(view.getMaxDataLength(), kSegment);
    const uint8_t* p = other.getData(0, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(0, std::memcmp(p, truth.data(), 16));
}

}  // namespace

#include "fileinf/PointerRandomAccessStream.h"

namespace {

// Over a stream the cache reads 4096-byte blocks; the stream's last partial block
// and the rest of the last segment read as zeros.
TEST(BlockReaderCacheOverStream, ServesStreamBytesWithZeroTail) {
    const std::vector<uint8_t> bytes = EngineTesting::makePatternBytes(70000, 2);
    Utils::PointerRandomAccessStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    BlockReaderCache cache(stream, 0x4000);
    EXPECT_EQ(cache.getBlockSize(), 4096u);
    EXPECT_EQ(cache.getBlockCount(), 18u);  // ceil(70000 / 4096)
    EXPECT_EQ(cache.getSegmentSize(), 0x4000u);
    EXPECT_EQ(cache.getSegmentCount(), 5u);
    BlockReaderCacheView view(cache);
    const std::vector<uint8_t> truth = paddedTruth(bytes, 5, 0x4000);
    for (uint64_t offset : {0ull, 16380ull, 65536ull, 69990ull, 5ull * 0x4000 - 100}) {
        const uint8_t* p = view.getData(offset, 100);
        ASSERT_NE(p, nullptr) << offset;
        EXPECT_EQ(0, std::memcmp(p, truth.data() + offset, 100)) << offset;
    }
}

}  // namespace
