/*
 * Checks the block reader and writer that move whole blocks through a file descriptor, using
 * temporary files and descriptors that fail in a known way. Requests are tried against three
 * limits: the block count given at construction, the data really in the file, and a byte count
 * that fits 32 bits. An invalid descriptor separates refusals made beforehand from errors the
 * system returns. Reader and writer own the descriptor they are given, so the tests never close it
 * themselves.
 */
#include "devices/HandleBlockReader.h"
#include "devices/HandleBlockWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "TempDir.h"

namespace {

using DevicesTest::patternBytes;
using DevicesTest::TempDir;

constexpr uint32_t kBlock = 512;

struct ReadCase {
    const char* name;
    uint64_t first;
    uint32_t count;
    ResultCode expected;
};

// A reader over 100 blocks of a file that holds only 90 and a half of them.
class HandleBlockReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 90 * 512 + 256 = 46336 bytes: blocks 0 to 89 are whole, block 90 is cut in half, and
        // blocks 91 to 99 have no data at all.
        m_bytes = patternBytes(90 * kBlock + kBlock / 2);
        m_path = m_dir.writeFile("disk.img", m_bytes);
    }
    // `blockCount` is only what the reader is told; it is not taken from the file, so a test can
    // claim more blocks than the file holds.
    Utils::HandleBlockReader openReader(uint64_t blockCount) {
        return Utils::HandleBlockReader(::open(m_path.c_str(), O_RDONLY), kBlock, blockCount, 64);
    }

    TempDir m_dir;
    std::vector<uint8_t> m_bytes;
    std::string m_path;
};

// Bounds are judged by the claimed 100 blocks, short reads by the file. Blocks 85 to 90 need 91 *
// 512 = 46592 bytes and the file ends at 46336, so that run is incomplete, not out of bounds. An
// empty request may start exactly at the end. UINT64_MAX + 2 wraps to 1, so a plain check of first
// + count against 100 would let that row through.
TEST_F(HandleBlockReaderTest, RequestsAgainstTheBlockCount) {
    const ReadCase cases[] = {
        {"first block", 0, 1, resOK},
        {"run inside the file", 10, 20, resOK},
        {"nothing at the end", 100, 0, resOK},
        {"last block, past the file's data", 99, 1, resIncompleteIO},
        {"run reaching into the short file end", 85, 6, resIncompleteIO},
        {"one block past the end", 99, 2, resOutOfBounds},
        {"first block beyond the end", 100, 1, resOutOfBounds},
        {"first block near 2^64", UINT64_MAX, 2, resOutOfBounds},
    };
    Utils::HandleBlockReader reader = openReader(100);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra byte at the end is a guard: it must still be 0xEE after each request, failed
        // ones included. It also keeps the buffer from being empty when the count is 0.
        std::vector<uint8_t> buffer(static_cast<size_t>(c.count) * kBlock + 1, 0xEE);
        EXPECT_EQ(c.expected, reader.read(c.first, c.count, buffer.data()));
        if (c.expected == resOK && c.count > 0) {
            EXPECT_EQ(0, std::memcmp(buffer.data(), m_bytes.data() + c.first * kBlock, c.count * kBlock));
        }
        EXPECT_EQ(0xEE, buffer.back()) << "wrote past the request";
    }
}

TEST_F(HandleBlockReaderTest, OutOfBoundsRequestsMakeNoSystemCall) {
    // An invalid descriptor fails any call that reaches the system, so only
    // requests refused beforehand keep their own result.
    Utils::HandleBlockReader reader(Platform::InvalidDescriptor, kBlock, 100, 0);
    std::vector<uint8_t> buffer(2 * kBlock);
    EXPECT_EQ(resOutOfBounds, reader.read(99, 2, buffer.data()));
    EXPECT_EQ(resOutOfBounds, reader.read(100, 1, buffer.data()));
    EXPECT_NE(resOK, reader.read(99, 1, buffer.data()));
    // Block 99 is within bounds, so this request does reach the system and fails there with a
    // different result.
    EXPECT_NE(resOutOfBounds, reader.read(99, 1, buffer.data()));
}

TEST_F(HandleBlockReaderTest, ByteCountBeyond32BitsIsRefusedNotWrapped) {
    // 2^23 blocks of 512 bytes are exactly 4 GiB: a 32-bit product would be 0
    // and the read would "succeed" without transferring anything.
    Utils::HandleBlockReader reader = openReader(uint64_t{1} << 40);
    uint8_t unused = 0;
    EXPECT_EQ(resInvalidParameter, reader.read(0, 1u << 23, &unused));
    EXPECT_EQ(resInvalidParameter, reader.read(0, (1u << 23) + 1, &unused));
}

TEST_F(HandleBlockReaderTest, SystemErrorsAreMapped) {
    // Reading a folder fails with EISDIR, which the system layer reports as access denied.
    Utils::HandleBlockReader reader(::open(m_dir.path().c_str(), O_RDONLY | O_DIRECTORY), kBlock, 10, 0);
    std::vector<uint8_t> buffer(kBlock);
    EXPECT_EQ(resAccessDenied, reader.read(0, 1, buffer.data()));
    // A failed request leaves the reader usable and positions afresh each time.
    EXPECT_EQ(resAccessDenied, reader.read(1, 1, buffer.data()));
}

TEST_F(HandleBlockReaderTest, ReadsBeyondFourGiBOnASparseFile) {
    // 5368710656 bytes, which is block 10485763. Cut to 32 bits, the position would fall 4 GiB
    // lower, into the hole, and give zeros instead of the pattern.
    const uint64_t offset = (uint64_t{5} << 30) + 3 * kBlock;  // 5 GiB + 3 blocks
    const std::vector<uint8_t> tail = patternBytes(2 * kBlock, 7);
    const int fd = ::open(m_path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(tail.size()), ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(offset)));
    Utils::HandleBlockReader reader(fd, kBlock, offset / kBlock + 2, 0);
    std::vector<uint8_t> buffer(3 * kBlock);
    // Starts one block before the pattern, so the first block comes from the hole that pwrite left
    // and must read as zeros; the other two must be the pattern.
    ASSERT_EQ(resOK, reader.read(offset / kBlock - 1, 3, buffer.data()));
    EXPECT_EQ(std::vector<uint8_t>(kBlock, 0), std::vector<uint8_t>(buffer.begin(), buffer.begin() + kBlock));
    EXPECT_EQ(tail, std::vector<uint8_t>(buffer.begin() + kBlock, buffer.end()));
}

TEST_F(HandleBlockReaderTest, ReportsItsGeometryAndClosesItsDescriptor) {
    const int fd = ::open(m_path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        // Three different numbers, so that mixed-up arguments would show. Nothing is read, so the
        // file need not hold 12 blocks of 4096 bytes.
        Utils::HandleBlockReader reader(fd, 4096, 12, 32);
        EXPECT_EQ(4096u, reader.getBlockSize());
        EXPECT_EQ(12u, reader.getBlockCount());
        EXPECT_EQ(32u, reader.getOptimalBlockCount());
        EXPECT_NE(-1, ::fcntl(fd, F_GETFD));
    }
    // fcntl fails on a closed descriptor. Nothing may be opened between the end of the scope and
    // this check, because the system would hand out the same number again.
    EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));
}

TEST(HandleBlockWriterTest, WritesWholeBlocksWithinBounds) {
    TempDir dir;
    const std::string path = dir.writeFile("target.img", std::vector<uint8_t>(8 * kBlock, 0));
    const std::vector<uint8_t> data = patternBytes(2 * kBlock, 3);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    {
        Utils::HandleBlockWriter writer(fd, kBlock, 8, 16);
        // Fills the last two blocks, 6 and 7. The next request starts inside and ends outside; had
        // it been cut short instead of refused, block 7 would now hold the first pattern block and
        // the comparison at the end would fail.
        EXPECT_EQ(resOK, writer.write(6, 2, data.data()));
        EXPECT_EQ(resOutOfBounds, writer.write(7, 2, data.data()));
        EXPECT_EQ(resOutOfBounds, writer.write(8, 1, data.data()));
    }
    EXPECT_EQ(-1, ::fcntl(fd, F_GETFD)) << "the destructor closes the descriptor";

    Utils::HandleBlockReader reader(::open(path.c_str(), O_RDONLY), kBlock, 8, 0);
    std::vector<uint8_t> back(8 * kBlock);
    ASSERT_EQ(resOK, reader.read(0, 8, back.data()));
    EXPECT_EQ(std::vector<uint8_t>(6 * kBlock, 0), std::vector<uint8_t>(back.begin(), back.begin() + 6 * kBlock));
    EXPECT_EQ(data, std::vector<uint8_t>(back.begin() + 6 * kBlock, back.end()));
}

TEST(HandleBlockWriterTest, ByteCountBeyond32BitsIsRefusedNotWrapped) {
    // The descriptor is invalid: only a refusal before any system call gives this result.
    Utils::HandleBlockWriter writer(Platform::InvalidDescriptor, kBlock, uint64_t{1} << 40, 0);
    const uint8_t unused = 0;
    EXPECT_EQ(resInvalidParameter, writer.write(0, 1u << 23, &unused));
}

TEST(HandleBlockWriterTest, FullMediumIsReportedAsOutOfSpace) {
    // Every write to this device fails with ENOSPC, so no real disk has to be filled.
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "/dev/full is not available";
    Utils::HandleBlockWriter writer(fd, kBlock, 4, 0);
    const std::vector<uint8_t> data(kBlock, 1);
    EXPECT_EQ(resOutOfSpace, writer.write(0, 1, data.data()));
}

}  // namespace
