/*
 * Checks how a reader presents a byte range of a stream as fixed-size blocks, with a partial last
 * block filled up with zeros. In-memory streams of patterned bytes let the tests compare what a
 * read returns with the exact source bytes, and inject seek errors, short reads and a shrinking
 * stream after the reader has taken its size. Further tests cover the limits: empty ranges, a zero
 * block size, a request too large for 32 bits, and a sparse file on disk with data beyond 4 GiB.
 */
#include "devices/RandomAccessStreamBlockReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "MemoryStream.h"
#include "TempDir.h"
#include "framework/File.h"

namespace {

using DevicesTest::MemoryStream;
using DevicesTest::patternBytes;
using DevicesTest::slice;
using DevicesTest::TempDir;

struct StreamReadCase {
    const char* name;
    uint64_t first;
    uint32_t count;
    ResultCode expected;
    size_t dataBytes;  // bytes of the stream expected at the front of the buffer, zeros after
};

TEST(RandomAccessStreamBlockReaderTest, PartialLastBlockReadsAsZeros) {
    const std::vector<uint8_t> bytes = patternBytes(1000);
    MemoryStream stream(bytes);
    Utils::RandomAccessStreamBlockReader reader(stream, 512, 512, 0, 1000);
    ASSERT_EQ(2u, reader.getBlockCount());
    // The medium ends where the stream does, not with the zeros.
    EXPECT_EQ(1000u, reader.getByteCount());
    EXPECT_EQ(512u, reader.getBlockSize());
    EXPECT_EQ(512u, reader.getOptimalBlockCount());

    // The 1000 bytes make two blocks, the second with 488 bytes of data and 24 zeros. A start
    // equal to the block count is allowed for an empty request, but a start beyond it is refused
    // even when nothing is asked for.
    const StreamReadCase cases[] = {
        {"whole stream with the zero tail", 0, 2, resOK, 1000},
        {"partial last block alone", 1, 1, resOK, 488},
        {"first block", 0, 1, resOK, 512},
        {"nothing at the end", 2, 0, resOK, 0},
        {"past the zero tail", 1, 2, resOutOfBounds, 0},
        {"block after the last", 2, 1, resOutOfBounds, 0},
        {"first beyond the count", 3, 0, resOutOfBounds, 0},
    };
    for (const StreamReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The 0xEE filling shows that the zero tail is really written and not just left over, and
        // the extra last byte catches a write past the request.
        std::vector<uint8_t> buffer(static_cast<size_t>(c.count) * 512 + 1, 0xEE);
        ASSERT_EQ(c.expected, reader.read(c.first, c.count, buffer.data()));
        if (c.expected != resOK) continue;
        const size_t from = static_cast<size_t>(c.first) * 512;
        EXPECT_EQ(slice(bytes, from, c.dataBytes), slice(buffer, 0, c.dataBytes));
        EXPECT_EQ(std::vector<uint8_t>(c.count * 512 - c.dataBytes, 0),
                  slice(buffer, c.dataBytes, c.count * 512 - c.dataBytes));
        EXPECT_EQ(0xEE, buffer.back()) << "wrote past the request";
    }
}

TEST(RandomAccessStreamBlockReaderTest, RangeOfTheStream) {
    const std::vector<uint8_t> bytes = patternBytes(3000);
    MemoryStream stream(bytes);
    struct RangeCase {
        const char* name;
        uint64_t start, end;
        uint64_t blocks;
    } cases[] = {
        {"end 0 is the stream's end", 100, 0, 6},  // 2900 bytes
        {"inner range", 512, 1000, 1},
        {"exact blocks", 1024, 2048, 2},
        {"empty range", 700, 700, 0},
        {"inverted range is empty", 2000, 1000, 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A partial block counts as a whole one: 2900 bytes from offset 100 give 6 blocks, and the
        // 488 bytes from 512 to 1000 give 1.
        Utils::RandomAccessStreamBlockReader reader(stream, 0, 512, c.start, c.end);
        ASSERT_EQ(c.blocks, reader.getBlockCount());
        // An empty range has no block 0, so there is nothing to read or compare.
        if (c.blocks == 0) continue;
        std::vector<uint8_t> buffer(512);
        ASSERT_EQ(resOK, reader.read(0, 1, buffer.data()));
        const uint64_t end = c.end == 0 ? bytes.size() : c.end;
        // For the inner range this is 488, as its only block ends with the range although the
        // stream goes on.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(512, end - c.start));
        EXPECT_EQ(slice(bytes, static_cast<size_t>(c.start), n), slice(buffer, 0, n));
    }
}

TEST(RandomAccessStreamBlockReaderTest, StreamFailuresAreNeverSuccess) {
    std::vector<uint8_t> buffer(2 * 512);
    {
        SCOPED_TRACE("seek fails with not ready");
        MemoryStream stream(patternBytes(4096));
        Utils::RandomAccessStreamBlockReader reader(stream, 0, 512, 0, 0);
        // Set after construction, so that the failure hits the read and not the reader's look at
        // the size. The read must stop at the failed seek without trying to fetch data.
        stream.seekError = 21;
        EXPECT_EQ(resNotReady, reader.read(1, 1, buffer.data()));
        EXPECT_EQ(0, stream.readCalls);
    }
    {
        SCOPED_TRACE("short read with an I/O error");
        MemoryStream stream(patternBytes(4096));
        Utils::RandomAccessStreamBlockReader reader(stream, 0, 512, 0, 0);
        stream.readLimit = 100;
        stream.readError = 1117;
        EXPECT_EQ(resIOError, reader.read(0, 2, buffer.data()));
    }
    {
        // The stream shrank after the reader took its size: it ends without an
        // error, which must not pass as a complete read.
        SCOPED_TRACE("stream ends early without an error");
        MemoryStream stream(patternBytes(4096));
        Utils::RandomAccessStreamBlockReader reader(stream, 0, 512, 0, 0);
        // The reader still counts 8 blocks, so these requests pass its bounds check. Blocks 0 and
        // 1 end at byte 1024 and are intact; blocks 2 and 3 need bytes up to 2048 but find only
        // 476, and block 4 starts past the new end. Zeros may stand in only for bytes beyond the
        // range's own end.
        stream.truncate(1500);
        EXPECT_EQ(resOK, reader.read(0, 2, buffer.data()));
        EXPECT_EQ(resIncompleteIO, reader.read(2, 2, buffer.data()));
        EXPECT_EQ(resIncompleteIO, reader.read(4, 1, buffer.data()));
        // A failed request leaves the reader usable.
        EXPECT_EQ(resOK, reader.read(1, 1, buffer.data()));
    }
}

TEST(RandomAccessStreamBlockReaderTest, ByteCountBeyond32BitsIsRefused) {
    MemoryStream stream(patternBytes(10));
    // A range of 2^40 bytes: no memory behind it, and no read may reach it.
    Utils::RandomAccessStreamBlockReader reader(stream, 0, 4096, 0, uint64_t{1} << 40);
    uint8_t unused = 0;
    // The range holds 2^28 blocks, so the request is within bounds and only its size can refuse
    // it: 2^20 blocks of 4096 bytes are 2^32 bytes, which would wrap to 0 in 32 bits. The buffer
    // is a single byte, so the refusal must come before any read.
    EXPECT_EQ(resInvalidParameter, reader.read(0, 1u << 20, &unused));  // exactly 4 GiB
    EXPECT_EQ(0, stream.readCalls);
}

TEST(RandomAccessStreamBlockReaderTest, ZeroBlockSizeGivesNoBlocks) {
    MemoryStream stream(patternBytes(1000));
    Utils::RandomAccessStreamBlockReader reader(stream, 0, 0, 0, 0);
    EXPECT_EQ(0u, reader.getBlockCount());
    uint8_t unused = 0;
    // Without blocks even the first one is out of bounds, whatever the stream holds.
    EXPECT_EQ(resOutOfBounds, reader.read(0, 1, &unused));
}

TEST(RandomAccessStreamBlockReaderTest, ReadsBeyondFourGiBOfASparseFile) {
    TempDir dir;
    const std::string path = dir.writeFile("sparse.img", patternBytes(4096));
    // An offset cut to 32 bits would land near 2 GiB, in the hole, and read zeros in place of the
    // data.
    const uint64_t offset = (uint64_t{6} << 30) + 100;  // not block aligned in the file
    const std::vector<uint8_t> data = patternBytes(5000, 9);
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(static_cast<ssize_t>(data.size()), ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset)));
        ::close(fd);
    }
    Files::File file(path);
    ASSERT_TRUE(file.open(false));
    // Start 100 bytes in, so the data at `offset` begins on a block of the reader.
    Utils::RandomAccessStreamBlockReader reader(file, 32, 4096, 100, 0);
    const uint64_t firstBlock = (offset - 100) / 4096;
    // The comparison below needs the data to begin exactly at the start of a block.
    ASSERT_EQ(0u, (offset - 100) % 4096);
    ASSERT_EQ(firstBlock + 2, reader.getBlockCount());  // 5000 bytes: one full block, one partial
    std::vector<uint8_t> buffer(2 * 4096, 0xEE);
    ASSERT_EQ(resOK, reader.read(firstBlock, 2, buffer.data()));
    EXPECT_EQ(data, slice(buffer, 0, data.size()));
    // The second block holds the last 904 bytes of data, followed by 3192 zeros.
    EXPECT_EQ(std::vector<uint8_t>(2 * 4096 - data.size(), 0), slice(buffer, data.size(), 2 * 4096 - data.size()));
    // A hole far from both ends reads as zeros.
    ASSERT_EQ(resOK, reader.read(firstBlock / 2, 1, buffer.data()));
    // The buffer still held data from the read before, so the zeros must come from this one.
    EXPECT_EQ(std::vector<uint8_t>(4096, 0), slice(buffer, 0, 4096));
}

}  // namespace
