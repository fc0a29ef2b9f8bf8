/*
 * Drives a window on another view, a block-buffered view of a stream and a stream over raw memory,
 * all on in-memory bytes. The table tests make one read per row and pass the pointer to checkRead,
 * which wants either null or source bytes followed by zeros. The random tests compare reads byte
 * by byte with the same source, as each offset in a view maps to a known position there. Call
 * counters on the sources show how often a view went back to them, which the bytes alone can't
 * tell.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "MemoryDataView.h"
#include "fileinf/DataView.h"
#include "fileinf/PointerRandomAccessStream.h"
#include "fileinf/RandomAccessStreamDataView.h"
#include "fileinf/SubsetDataView.h"

using FileInfTest::countingBytes;
using FileInfTest::MemoryDataView;
using Utils::DataAccessError;
using Utils::DataView;
using Utils::PointerRandomAccessStream;
using Utils::RandomAccessStreamDataView;
using Utils::SubsetDataView;

namespace {

// What a read should give: null, or `real` bytes of the source starting at
// `from` followed by `zeros` zero bytes.
struct Expect {
    bool null = false;
    uint64_t from = 0;
    uint32_t real = 0;
    uint32_t zeros = 0;
};
Expect none() { return {true}; }
Expect bytesAt(uint64_t from, uint32_t real, uint32_t zeros = 0) { return {false, from, real, zeros}; }

void checkRead(const uint8_t* got, const Expect& expect, const std::vector<uint8_t>& source) {
    if (expect.null) {
        EXPECT_EQ(got, nullptr);
        return;
    }
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(0, std::memcmp(got, source.data() + expect.from, expect.real));
    for (uint32_t i = 0; i < expect.zeros; ++i) ASSERT_EQ(got[expect.real + i], 0) << "byte " << expect.real + i;
}

}  // namespace

struct WindowCase {
    std::string name;
    // Both are positions in the parent, `end` being exclusive. `begin` may exceed `end` or lie
    // past the parent's 1024 bytes.
    uint64_t begin, end;
    uint64_t failingParentOffset;  // ~0: none
    uint64_t offset;
    uint32_t length;
    // The window's length rounded up to whole blocks: the 924 bytes from 100 to 1024 make 2, and
    // reads are bounded by those 1024 bytes.
    uint64_t blockCount;
    Expect expect;
};

// In the window from 100 to 1024, offset 900 with length 124 covers parent 1000 to 1123: 24 real
// bytes, then 100 zeros. Offset 1000 with length 25 ends at 1025, one past the rounded size. In
// the wrapping row, adding 100 gives parent position 49, so a check on the sum alone would let it
// through.
TEST(SubsetDataView, ReadsFromTable) {
    const uint64_t noFailure = ~uint64_t(0);
    const WindowCase cases[] = {
        {"own parent pointer at the window start", 100, 1024, noFailure, 0, 10, 2, bytesAt(100, 10)},
        {"run past the parent's end pads with zeros", 100, 1024, noFailure, 900, 124, 2, bytesAt(1000, 24, 100)},
        {"wholly past the parent's end but inside the window", 100, 1024, noFailure, 1000, 24, 2, bytesAt(0, 0, 24)},
        {"one byte past the window's rounded size", 100, 1024, noFailure, 1000, 25, 2, none()},
        {"failure inside the parent is passed on", 100, 1024, 500, 350, 100, 2, none()},
        {"refused tail read of the parent gives null, not zeros", 100, 1024, 1010, 900, 124, 2, none()},
        {"read beyond end inside the parent is served", 0, 100, noFailure, 600, 10, 1, bytesAt(600, 10)},
        {"begin past end gives an empty window", 2000, 1000, noFailure, 0, 1, 0, none()},
        {"begin past end inside the parent reads nothing made up", 900, 100, noFailure, 200, 10, 0, none()},
        {"empty window at the parent's end", 1024, 1024, noFailure, 0, 1, 0, none()},
        {"offset that wraps the absolute position", 100, 1024, noFailure, ~uint64_t(0) - 50, 10, 2, none()},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDataView parent(countingBytes(1024), 512, 512, false);
        // The failure is tied to a parent position. With 500 failing, the 100 bytes from window
        // offset 350 cover parent 450 to 549 and meet it; 1010 lies in the real part of a read
        // that would otherwise be padded.
        if (c.failingParentOffset != noFailure) parent.failing.insert(c.failingParentOffset);
        SubsetDataView window(&parent, c.begin, c.end);
        EXPECT_EQ(window.getBlockCount(), c.blockCount);
        EXPECT_EQ(window.getBlockSize(), 512u);
        const uint8_t* got = window.getData(c.offset, c.length);
        checkRead(got, c.expect, parent.bytes());
        // An unpadded read must return the parent's own pointer, not merely equal bytes. A padded
        // one can't, as the parent has no zeros to point at.
        if (!c.expect.null && c.expect.zeros == 0) {
            EXPECT_EQ(got, parent.bytes().data() + c.expect.from);
        }
    }
}

TEST(SubsetDataView, PaddedReadsAreServedFromTheBufferWithoutAskingAgain) {
    MemoryDataView parent(countingBytes(1024), 512, 512, false);
    SubsetDataView window(&parent, 100, 1024);
    const uint8_t* first = window.getData(900, 124);
    ASSERT_NE(first, nullptr);
    const int callsAfterFill = parent.calls;
    // Inside the buffered range: only the forwarded attempt reaches the parent.
    const uint8_t* again = window.getData(910, 50);
    // Parent positions 1010 to 1059 pass the end at 1024 too. The pointer 10 bytes into the first
    // result, with one parent call added, shows the buffer was used as it stood.
    EXPECT_EQ(again, first + 10);
    EXPECT_EQ(parent.calls, callsAfterFill + 1);
}

TEST(SubsetDataView, CopyCloneAndSetBeginKeepParentAndBuffer) {
    MemoryDataView parent(countingBytes(2048), 512, 512, false);
    SubsetDataView window(&parent, 100, 2048);
    ASSERT_NE(window.getData(1900, 100), nullptr);  // fills the buffer
    std::unique_ptr<SubsetDataView> copy = window.clone();
    EXPECT_EQ(copy->getParent(), &parent);
    EXPECT_EQ(copy->getBegin(), 100u);
    EXPECT_EQ(copy->getEnd(), 2048u);
    EXPECT_EQ(copy->getBlockCount(), window.getBlockCount());
    const uint8_t* fromCopy = copy->getData(1900, 100);
    ASSERT_NE(fromCopy, nullptr);
    // Window offset 1900 is parent position 2000, and the parent ends at 2048, so only 48 of the
    // 100 bytes have a source.
    EXPECT_EQ(0, std::memcmp(fromCopy, parent.bytes().data() + 2000, 48));

    window.setBegin(1600);
    EXPECT_EQ(window.getBegin(), 1600u);
    EXPECT_EQ(window.getBlockCount(), 1u);  // 448 bytes rounded up
    // The read must follow the new start; bytes buffered under the old start of 100 belong to
    // other positions.
    EXPECT_EQ(window.getData(0, 1), parent.bytes().data() + 1600);
    // A start past the end must count as empty, where the unsigned difference 2048 - 3000 would
    // wrap to a huge size.
    window.setBegin(3000);
    EXPECT_EQ(window.getBlockCount(), 0u);
}

TEST(SubsetDataView, AlignOffsetWrapsForAnUnalignedBegin) {
    MemoryDataView parent(countingBytes(4096), 512, 1024);
    SubsetDataView window(&parent, 100, 4096);
    // Alignment is done in parent positions and then moved back by the window's start. Offset 0 is
    // parent 100, which rounds down to 0 with a granule of 1024, and 0 - 100 wraps. Adding 100
    // again gives the right parent position, so the value works in sums but not in comparisons.
    EXPECT_EQ(window.alignOffset(0), uint64_t(0) - 100);
    EXPECT_EQ(window.alignOffset(924), 924u);
    EXPECT_EQ(window.alignOffset(2000), 1948u);
    EXPECT_EQ(window.getMaxDataLength(), 1024u);
}

TEST(DataView, FetchExactThrowsTheRequestedRange) {
    MemoryDataView view(countingBytes(1024), 512, 512);
    EXPECT_EQ(DataView::fetchExact(view, 4, 10), view.bytes().data() + 10);
    EXPECT_EQ(DataView::fetch(view, 4, 1022), nullptr);
    try {
        // Bytes 1022 to 1025 pass the end at 1024. Where fetch answers null, fetchExact throws,
        // and the error carries the range as asked for, not cut to the 2 bytes that exist.
        DataView::fetchExact(view, 4, 1022);
        FAIL() << "no exception";
    } catch (const DataAccessError& error) {
        EXPECT_EQ(error.offset, 1022u);
        EXPECT_EQ(error.length, 4u);
    }
}

// Every non-null read through a window (or a window on a window) equals the
// parent's bytes padded with zeros; reads that fit in one parent granule and
// in the window's size always succeed.
TEST(SubsetDataView, MatchesPlainBytesForRandomShapes) {
    // The fixed seed gives the same shapes on each run, so a failing round can be repeated.
    std::mt19937_64 random(20261212);
    const uint32_t blockSizes[] = {1, 7, 512, 2048};
    for (int round = 0; round < 300; ++round) {
        const uint32_t blockSize = blockSizes[random() % 4];
        const uint32_t granule = blockSize * uint32_t(1 + random() % 8);
        const size_t parentSize = size_t(blockSize) * (1 + random() % (20000 / blockSize + 1));
        MemoryDataView parent(countingBytes(parentSize, uint8_t(round)), blockSize, granule);
        const uint64_t begin = random() % (parentSize + 1);
        const uint64_t end = begin + random() % (parentSize + 2 * blockSize);
        SubsetDataView outer(&parent, begin, end);
        // A second window inside the first, as a parser inside a recognizer.
        const uint64_t innerBegin = random() % (outer.getSize() + 1);
        // These bounds are offsets in the outer window, not in the parent, so inner offset 0 is
        // parent position begin + innerBegin.
        SubsetDataView inner(&outer, innerBegin, outer.getSize());
        SCOPED_TRACE(testing::Message() << "round " << round << " block " << blockSize << " granule "
                                        << granule << " parent " << parentSize << " window [" << begin
                                        << "," << end << ") inner " << innerBegin);
        for (int read = 0; read < 20; ++read) {
            for (int level = 0; level < 2; ++level) {
                DataView& view = level == 0 ? static_cast<DataView&>(outer) : inner;
                const uint64_t base = level == 0 ? begin : begin + innerBegin;
                const uint64_t size = view.getSize();
                // An empty window must refuse even one byte. Leaving here also keeps the remainder
                // below from dividing by zero.
                if (size == 0) {
                    EXPECT_EQ(view.getData(random() % 100, 1), nullptr);
                    continue;
                }
                const uint64_t offset = random() % size;
                const uint32_t length = uint32_t(1 + random() % std::min<uint64_t>(granule, size - offset));
                const uint8_t* got = view.getData(offset, length);
                const uint64_t absolute = base + offset;
                // With a granule of 512, position 500 and length 12 end at 511 and qualify, while
                // length 13 crosses into the next. Reads that cross may give null, so only the
                // others are required to succeed.
                const bool oneGranule = absolute / granule == (absolute + length - 1) / granule;
                if (oneGranule && absolute + length <= parentSize) {
                    ASSERT_NE(got, nullptr) << "offset " << offset << " length " << length;
                }
                if (!got) continue;
                for (uint32_t i = 0; i < length; ++i) {
                    const uint64_t at = absolute + i;
                    const uint8_t real = at < parentSize ? parent.bytes()[at] : 0;
                    // Past the outer window's rounded size the inner window
                    // sees the end of its own parent: zeros, unless the outer
                    // window forwarded the read and the medium had the bytes.
                    if (level == 1 && innerBegin + offset + i >= outer.getSize() && got[i] == 0) continue;
                    ASSERT_EQ(got[i], real) << "level " << level << " offset " << offset << " length "
                                            << length << " byte " << i;
                }
            }
        }
    }
}

struct StreamCase {
    std::string name;
    uint32_t streamSize;
    uint64_t offset;
    uint32_t length;
    Expect expect;
};

// A read must fit into 64 blocks, 32768 bytes, counted from the start of its first block. Offset
// 511 with length 32258 ends at 32769, one byte too many from block 0, while offset 512 with
// length 32768 fills blocks 1 to 64 exactly. In the 1000-byte stream, offset 990 with length 30
// gives 10 real bytes and 20 zeros.
TEST(RandomAccessStreamDataView, ReadsFromTable) {
    const StreamCase cases[] = {
        {"final block is padded with zeros", 1000, 990, 30, bytesAt(990, 10, 20)},
        {"past the view's size", 1000, 1024, 1, none()},
        {"whole view of a short stream", 1000, 0, 1024, bytesAt(0, 1000, 24)},
        {"longest guaranteed read at an odd offset", 100000, 12345, 16384, bytesAt(12345, 16384)},
        {"does not fit in 64 blocks from its first block", 100000, 511, 32258, none()},
        {"exactly 64 blocks from a block start", 100000, 512, 32768, bytesAt(512, 32768)},
        {"last byte of a large stream", 100000, 99999, 1, bytesAt(99999, 1)},
        {"empty stream", 0, 0, 1, none()},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = countingBytes(c.streamSize);
        PointerRandomAccessStream stream(bytes.data(), c.streamSize);
        RandomAccessStreamDataView view(stream);
        EXPECT_EQ(view.getBlockSize(), 512u);
        EXPECT_EQ(view.getBlockCount(), (c.streamSize + 511) / 512);
        checkRead(view.getData(c.offset, c.length), c.expect, bytes);
    }
}

// Half the buffer as the limit lets a read start anywhere in a block and still fit: 511 leading
// bytes and 16384 more take 33 of the 64 blocks. A shorter view uses its own rounded size.
TEST(RandomAccessStreamDataView, GranuleIsHalfTheBufferOrTheWholeView) {
    const std::vector<uint8_t> bytes = countingBytes(100000);
    PointerRandomAccessStream small(bytes.data(), 1000);
    RandomAccessStreamDataView smallView(small);
    EXPECT_EQ(smallView.getMaxDataLength(), 1024u);
    EXPECT_EQ(smallView.alignOffset(1500), 1024u);
    PointerRandomAccessStream large(bytes.data(), 100000);
    RandomAccessStreamDataView largeView(large);
    EXPECT_EQ(largeView.getMaxDataLength(), 16384u);
    EXPECT_EQ(largeView.alignOffset(40000), 32768u);
    PointerRandomAccessStream empty(bytes.data(), 0);
    RandomAccessStreamDataView emptyView(empty);
    EXPECT_EQ(emptyView.getMaxDataLength(), 0u);
    EXPECT_EQ(emptyView.alignOffset(100), 0u);  // no division by zero
}

namespace {
// A memory stream with one unreadable block, as a disk file on a bad sector
// reads: a read covering it stops short before it, one starting in it fails.
class BadBlockStream : public PointerRandomAccessStream {
public:
    BadBlockStream(const std::vector<uint8_t>& bytes, uint64_t badBlock)
        : PointerRandomAccessStream(bytes.data(), uint32_t(bytes.size())), m_badBlock(badBlock) {}
    // With block 10 bad, a read of 16384 bytes from 0 is cut to the 5120 before it. One starting
    // at 5120 returns 0 and leaves the position where it was, so a reader has to seek past the
    // block to go on.
    uint32_t read(void* buffer, uint32_t count) override {
        ++reads;
        const uint64_t at = uint64_t(tell()), bad = m_badBlock * 512;
        if (at >= bad && at < bad + 512) return 0;
        if (at < bad && at + count > bad) count = uint32_t(bad - at);
        return PointerRandomAccessStream::read(buffer, count);
    }
    int reads = 0;

private:
    uint64_t m_badBlock;
};
}  // namespace

TEST(RandomAccessStreamDataView, UnreadableBlockReadsAsZerosNotStaleBytes) {
    const std::vector<uint8_t> bytes = countingBytes(200 * 512, 1);
    BadBlockStream stream(bytes, 64);
    RandomAccessStreamDataView view(stream);
    ASSERT_NE(view.getData(0, 512), nullptr);  // buffer now holds blocks 0 to 63
    // The range covers bad block 64 and readable block 65. The bad one mustn't spoil the whole
    // read, nor leave the buffer's earlier contents in its place.
    const uint8_t* failed = view.getData(64 * 512, 1024);
    ASSERT_NE(failed, nullptr);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(failed[i], 0) << i;
    EXPECT_EQ(0, std::memcmp(failed + 512, bytes.data() + 65 * 512, 512));
}

TEST(RandomAccessStreamDataView, OneReadPerFillAndBlockByBlockAfterAShortRead) {
    const std::vector<uint8_t> bytes = countingBytes(200 * 512, 3);
    BadBlockStream healthy(bytes, 1000);
    RandomAccessStreamDataView healthyView(healthy);
    ASSERT_NE(healthyView.getData(0, 16384), nullptr);
    EXPECT_EQ(healthy.reads, 1);

    BadBlockStream stream(bytes, 10);
    RandomAccessStreamDataView view(stream);
    const uint8_t* got = view.getData(0, 16384);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(0, std::memcmp(got, bytes.data(), 10 * 512));
    for (int i = 10 * 512; i < 11 * 512; ++i) ASSERT_EQ(got[i], 0) << i;
    // Block 10 is the gap from 5120 to 5631. Real bytes from 5632 on show that the view carried on
    // after the short read instead of giving up the rest.
    EXPECT_EQ(0, std::memcmp(got + 11 * 512, bytes.data() + 11 * 512, 16384 - 11 * 512));
}

TEST(RandomAccessStreamDataView, MatchesPlainBytesForRandomReads) {
    std::mt19937_64 random(7);
    for (int round = 0; round < 50; ++round) {
        const uint32_t size = uint32_t(1 + random() % 70000);
        const std::vector<uint8_t> bytes = countingBytes(size, uint8_t(round));
        PointerRandomAccessStream stream(bytes.data(), size);
        RandomAccessStreamDataView view(stream);
        for (int read = 0; read < 40; ++read) {
            const uint64_t offset = random() % view.getSize();
            // Kept within the guaranteed length and the view's size, a read here must succeed,
            // unlike some in the window test.
            const uint32_t length =
                uint32_t(1 + random() % std::min<uint64_t>(view.getMaxDataLength(), view.getSize() - offset));
            const uint8_t* got = view.getData(offset, length);
            ASSERT_NE(got, nullptr) << "size " << size << " offset " << offset << " length " << length;
            for (uint32_t i = 0; i < length; ++i)
                ASSERT_EQ(got[i], offset + i < size ? bytes[offset + i] : 0);
        }
    }
}

TEST(PointerRandomAccessStream, PositionReadAndWriteAreClampedToTheMemory) {
    std::vector<uint8_t> bytes = countingBytes(10);
    PointerRandomAccessStream stream(bytes.data(), 10);
    EXPECT_FALSE(stream.isWritable());
    EXPECT_EQ(stream.getSize(), 10);
    // The second argument is the origin: 0 for the start, 1 for the current position, 2 for the
    // end. The result is the new position, held between 0 and 10.
    EXPECT_EQ(stream.seek(15, 0), 10);
    EXPECT_FALSE(stream.hasMoreData());
    EXPECT_EQ(stream.seek(-3, 2), 7);
    EXPECT_EQ(stream.seek(-20, 1), 0);
    EXPECT_EQ(stream.seek(INT64_MAX, 1), 10);
    EXPECT_EQ(stream.seek(INT64_MIN, 2), 0);
    // An unknown origin gives -1 and leaves the position alone, as the next check shows.
    EXPECT_EQ(stream.seek(1, 3), -1);
    EXPECT_EQ(stream.tell(), 0);
    EXPECT_EQ(stream.skip(8), 8u);
    uint8_t out[5] = {};
    EXPECT_EQ(stream.read(out, 5), 2u);
    EXPECT_EQ(out[0], bytes[8]);
    EXPECT_EQ(out[1], bytes[9]);
    EXPECT_EQ(stream.read(out, 5), 0u);
    EXPECT_EQ(stream.skip(4), 0u);
    stream.seek(0, 0);
    // A refused write reports 0 bytes, changes no memory and sets no error code.
    EXPECT_EQ(stream.write("ab", 2), 0u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_FALSE(stream.setSize(4));
    EXPECT_EQ(stream.getLastError(), 0u);
}

TEST(PointerRandomAccessStream, WritableStreamWritesUpToTheEnd) {
    std::vector<uint8_t> bytes(10, 0);
    PointerRandomAccessStream stream(bytes.data(), 10, true);
    EXPECT_TRUE(stream.isWritable());
    stream.seek(-3, 2);
    EXPECT_EQ(stream.write("abcde", 5), 3u);
    EXPECT_EQ(std::string(bytes.begin() + 7, bytes.end()), "abc");
    EXPECT_EQ(stream.write("x", 1), 0u);
}
