#include "engine/SubsetBlockReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "enginetesting/FaultInjectingBlockReader.h"
#include "enginetesting/MemoryBlockReader.h"

namespace {

using EngineTesting::FaultInjectingBlockReader;
using EngineTesting::MemoryBlockReader;

struct GeometryCase {
    uint32_t parentBlockSize;
    uint32_t parentOptimal;
    uint32_t virtualBlockSize;
    uint64_t begin, end;
    uint64_t blockCount;
    uint32_t optimal;
};

TEST(SubsetBlockReader, Geometry) {
    const GeometryCase cases[] = {
        {512, 64, 512, 10, 20, 10, 64},
        {512, 64, 4096, 0, 10, 1, 8},      // partial last virtual block dropped
        {512, 64, 4096, 3, 19, 2, 8},
        {512, 0, 2048, 0, 3, 0, 0},        // shorter than one virtual block
        {4096, 16, 4096, 100, 100, 0, 16},  // empty range
    };
    for (const GeometryCase& c : cases) {
        MemoryBlockReader parent(std::vector<uint8_t>(64 * 4096), c.parentBlockSize, c.parentOptimal);
        Utils::SubsetBlockReader subset(parent, c.virtualBlockSize, c.begin, c.end);
        SCOPED_TRACE(::testing::Message() << c.virtualBlockSize << " [" << c.begin << "," << c.end << ")");
        EXPECT_EQ(subset.getBlockSize(), c.virtualBlockSize);
        EXPECT_EQ(subset.getBlockCount(), c.blockCount);
        EXPECT_EQ(subset.getOptimalBlockCount(), c.optimal);
    }
}

// The parent's known zeros in whole blocks of the subset, counted from its
// start: a block partly outside them is not one.
TEST(SubsetBlockReader, KnownZerosAreWholeSubsetBlocks) {
    MemoryBlockReader parent(std::vector<uint8_t>(6144 * 512), 512);
    parent.holes = {{16, 2048}, {2056, 6144}};
    const struct {
        uint32_t virtualBlockSize;
        uint64_t begin;
        uint64_t from;
        bool found;
        uint64_t first, end;
    } cases[] = {
        {4096, 8, 0, true, 1, 255},
        {4096, 8, 255, true, 256, 767},
        {4096, 8, 767, false, 0, 0},
        {1024, 17, 0, true, 0, 1015},  // begins inside the first run
        {512, 0, 100, true, 100, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.virtualBlockSize << " from " << c.begin << ", block " << c.from);
        Utils::SubsetBlockReader subset(parent, c.virtualBlockSize, c.begin, 6144);
        uint64_t first = 0, end = 0;
        ASSERT_EQ(subset.findZeroBlocks(c.from, first, end), c.found);
        if (!c.found) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(end, c.end);
    }
}

// A parent whose last block is only partly there (4700 bytes in 10 blocks):
// a subset reaching into that block ends where the parent's bytes end.
TEST(SubsetBlockReader, EndsWhereAPartialLastParentBlockEnds) {
    class CutReader : public MemoryBlockReader {
    public:
        using MemoryBlockReader::MemoryBlockReader;
        uint64_t getByteCount() const override { return 4700; }
    };
    CutReader parent(std::vector<uint8_t>(10 * 512), 512);
    const struct Case {
        uint32_t virtualBlockSize;
        uint64_t begin, end;
        uint64_t bytes;
    } cases[] = {
        {512, 0, 10, 4700},
        {512, 2, 10, 3676},
        {1024, 1, 9, 4096},  // ends before the partial block
        {512, 0, 5, 2560},
        {4096, 0, 10, 4096},  // the partial virtual block is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.virtualBlockSize << " [" << c.begin << "," << c.end << ")");
        EXPECT_EQ(Utils::SubsetBlockReader(parent, c.virtualBlockSize, c.begin, c.end).getByteCount(), c.bytes);
    }
}

// Every byte of a read equals the parent's byte at begin x parent size + position.
TEST(SubsetBlockReader, ReadsMatchParentBytes) {
    struct Case {
        uint32_t virtualBlockSize;
        uint64_t begin;
        uint64_t first;
        uint32_t count;
    } cases[] = {{512, 7, 0, 5}, {512, 7, 3, 1}, {4096, 3, 0, 1}, {4096, 3, 2, 3}, {1024, 1, 5, 4}};
    const auto bytes = EngineTesting::makePatternBytes(200 * 512, 7);
    for (const Case& c : cases) {
        MemoryBlockReader memory(bytes, 512);
        FaultInjectingBlockReader parent(memory);
        Utils::SubsetBlockReader subset(parent, c.virtualBlockSize, c.begin, 200);
        std::vector<uint8_t> out(size_t(c.count) * c.virtualBlockSize, 0xAA);
        ASSERT_EQ(subset.read(c.first, c.count, out.data()), resOK);
        const size_t at = c.begin * 512 + c.first * c.virtualBlockSize;
        EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + at, out.size()))
            << c.virtualBlockSize << " first " << c.first;
        // Aligned virtual blocks become one parent request.
        const auto requests = parent.getRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].firstBlock, c.begin + c.first * c.virtualBlockSize / 512);
        EXPECT_EQ(requests[0].blockCount, c.count * c.virtualBlockSize / 512);
    }
}

// An uncached read asks the parent uncached, whole blocks and partial ones.
TEST(SubsetBlockReader, UncachedReadsStayUncached) {
    const auto bytes = EngineTesting::makePatternBytes(40 * 512, 4);
    for (const uint32_t virtualBlockSize : {1024u, 768u}) {
        SCOPED_TRACE(virtualBlockSize);
        MemoryBlockReader memory(bytes, 512);
        FaultInjectingBlockReader parent(memory);
        Utils::SubsetBlockReader subset(parent, virtualBlockSize, 2, 40);
        std::vector<uint8_t> out(3 * virtualBlockSize);
        ASSERT_EQ(subset.readUncached(1, 3, out.data()), resOK);
        EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + 2 * 512 + virtualBlockSize, out.size()));
        ASSERT_FALSE(parent.getRequests().empty());
        for (const FaultInjectingBlockReader::Request& r : parent.getRequests()) EXPECT_TRUE(r.uncached);
    }
}

TEST(SubsetBlockReader, ParentErrorEndsTheReadUnchanged) {
    MemoryBlockReader memory(std::vector<uint8_t>(64 * 512), 512);
    FaultInjectingBlockReader parent(memory);
    parent.addBadRange(9, 10, resIOError);
    Utils::SubsetBlockReader subset(parent, 1024, 3, 64);
    std::vector<uint8_t> out(4 * 1024);
    EXPECT_EQ(subset.read(0, 4, out.data()), resIOError);
    EXPECT_EQ(parent.getRequests().size(), 1u);
    EXPECT_EQ(subset.read(0, 2, out.data()), resOK);  // blocks 3..6 are fine
}

}  // namespace

namespace {

// A virtual block size that does not divide into parent blocks goes through the
// one-block buffer at both ends.
TEST(SubsetBlockReader, UnalignedVirtualBlocksReadThroughPartialBlocks) {
    const auto bytes = EngineTesting::makePatternBytes(40 * 512, 3);
    MemoryBlockReader parent(bytes, 512);
    Utils::SubsetBlockReader subset(parent, 768, 2, 40);
    EXPECT_EQ(subset.getBlockCount(), 38u * 512 / 768);
    std::vector<uint8_t> out(3 * 768);
    ASSERT_EQ(subset.read(1, 3, out.data()), resOK);
    EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + 2 * 512 + 768, out.size()));
}

}  // namespace
