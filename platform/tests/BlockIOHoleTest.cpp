#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/BlockIO.h"
#include "testsupport/ScratchFolder.h"

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;

// What a search answered against what it should: none, or [first, end).
struct Range {
    bool found;
    uint64_t first, end;
};
void expectRange(bool found, uint64_t first, uint64_t end, const Range& wanted) {
    ASSERT_EQ(found, wanted.found);
    if (!found) return;
    EXPECT_EQ(first, wanted.first);
    EXPECT_EQ(end, wanted.end);
}

// A sparse file of 3 MiB: data in [0, 8 KiB) and [1 MiB, 1 MiB + 4 KiB),
// holes elsewhere.
class BlockIOHoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = folder / "sparse.img";
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string data(8 * KiB, 'x');
        ASSERT_EQ(::pwrite(fd, data.data(), 8 * KiB, 0), ssize_t(8 * KiB));
        ASSERT_EQ(::pwrite(fd, data.data(), 4 * KiB, off_t(MiB)), ssize_t(4 * KiB));
        ASSERT_EQ(::ftruncate(fd, off_t(3 * MiB)), 0);
        uint64_t first = 0, end = 0;
        if (!Platform::findHole(fd, 0, first, end)) GTEST_SKIP() << "the file system tells no holes";
    }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
    }

    ScratchFolder folder;
    int fd = -1;
};

TEST_F(BlockIOHoleTest, HolesAreFoundFromAnyOffsetUpToTheFilesEnd) {
    const struct {
        const char* what;
        uint64_t offset;
        Range hole;
    } cases[] = {
        {"from the start", 0, {true, 8 * KiB, MiB}},
        {"from inside a hole", 100 * KiB, {true, 100 * KiB, MiB}},
        {"from data", MiB, {true, MiB + 4 * KiB, 3 * MiB}},
        {"at the end", 3 * MiB, {false, 0, 0}},
        {"past the end", 5 * MiB, {false, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t first = 0, end = 0;
        const bool found = Platform::findHole(fd, c.offset, first, end);
        expectRange(found, first, end, c.hole);
    }
}

// In blocks counted from a base (an image that starts inside the file): only
// blocks wholly in a hole count, holes holding none are passed over, and the
// run ends at the block count.
TEST_F(BlockIOHoleTest, HoleBlocksAreWholeBlocksFromTheBase) {
    const struct {
        const char* what;
        uint64_t base;
        uint32_t blockSize;
        uint64_t blockCount, from;
        Range blocks;
    } cases[] = {
        {"64 KiB blocks", 0, 64 * KiB, 48, 0, {true, 1, 16}},
        {"64 KiB blocks past the first hole", 0, 64 * KiB, 48, 16, {true, 17, 48}},
        {"sectors from 4 KiB on", 4 * KiB, 512, (3 * MiB - 4 * KiB) / 512, 0, {true, 8, (MiB - 4 * KiB) / 512}},
        {"1 MiB blocks: the first hole holds none", 0, uint32_t(MiB), 3, 0, {true, 2, 3}},
        {"cut at the block count", 0, 64 * KiB, 20, 16, {true, 17, 20}},
        {"none before the block count", 0, 64 * KiB, 17, 16, {false, 0, 0}},
        {"a block size of 0", 0, 0, 48, 0, {false, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t first = 0, end = 0;
        const bool found = Platform::findHoleBlocks(fd, c.base, c.blockSize, c.blockCount, c.from, first, end);
        expectRange(found, first, end, c.blocks);
    }
}

// A pipe has no holes to tell, nor does a file of data alone.
TEST_F(BlockIOHoleTest, NoHolesWhereNothingTellsThem) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    uint64_t first = 0, end = 0;
    EXPECT_FALSE(Platform::findHole(pipeEnds[0], 0, first, end));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    const std::string data(64 * KiB, 'y');
    const std::string path = folder / "dense.img";
    const int dense = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(dense, 0);
    ASSERT_EQ(::pwrite(dense, data.data(), data.size(), 0), ssize_t(data.size()));
    EXPECT_FALSE(Platform::findHole(dense, 0, first, end));
    ::close(dense);
}

}  // namespace
