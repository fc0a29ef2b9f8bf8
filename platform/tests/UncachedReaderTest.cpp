/*
 * Writes a file of known bytes, puts another file under its name, and reads the first through the
 * descriptor still open on it. Each read is checked for how it ended, how many bytes it reports
 * and what they are. The same checks run in the temporary folder and, where root can mount one, on
 * tmpfs.
 */
#include "platform/UncachedReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/ScratchFolder.h"
#include "testsupport/TmpfsMount.h"

namespace {

using Platform::TransferEnd;

constexpr uint32_t kFileSize = 20000;  // not a whole number of sectors
constexpr long kExt4 = 0xEF53;

std::string pattern(uint32_t seed) {
    std::string bytes(kFileSize, '\0');
    // i * 7 alone repeats every 256 bytes and would hide a read from the wrong sector; i / 251
    // shifts it, so byte 0 is 0 and byte 512 is 2.
    for (uint32_t i = 0; i < kFileSize; ++i) bytes[i] = char((i * 7 + i / 251 + seed) & 0xFF);
    return bytes;
}

bool writeWhole(const std::string& path, const std::string& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Closing flushes what is still buffered, so a write error may show only here.
    return std::fclose(out) == 0 && written;
}

// Reads at any offset and length, into a buffer of any alignment, give the
// bytes of the file the descriptor holds, also once another file took its
// name; its end ends a read as a cached read ends it.
void expectReadsOfAnyShape(const std::string& folder) {
    const std::string bytes = pattern(0);
    const std::string path = folder + "/image.bin";
    const std::string other = folder + "/other.bin";
    ASSERT_TRUE(writeWhole(path, bytes));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeWhole(other, pattern(99)));
    // The descriptor keeps the first file; a reader that opened the path again would get seed 99,
    // which differs in every byte.
    ASSERT_EQ(0, std::rename(other.c_str(), path.c_str()));

    // 19900 + 100 stops exactly at byte 20000 and is Complete; 19900 + 512 passes it and gives 100
    // bytes with EndOfFile.
    const struct {
        const char* name;
        uint64_t offset;
        uint32_t count;
        TransferEnd end;
        uint32_t done;
    } cases[] = {
        {"first sector", 0, 512, TransferEnd::Complete, 512},
        {"inside one sector", 513, 100, TransferEnd::Complete, 100},
        {"across pages", 4000, 5000, TransferEnd::Complete, 5000},
        {"to the last byte", 19900, 100, TransferEnd::Complete, 100},
        {"past the end", 19900, 512, TransferEnd::EndOfFile, 100},
        {"at the end", kFileSize, 512, TransferEnd::EndOfFile, 0},
        {"beyond the end", 3 * kFileSize, 512, TransferEnd::EndOfFile, 0},
        {"nothing", 700, 0, TransferEnd::Complete, 0},
    };
    Platform::UncachedReader reader(fd);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The spare byte lets the read start one past the buffer's start, at an unaligned address.
        std::vector<char> buffer(c.count + 1, '\x5A');
        uint32_t done = 12345;
        EXPECT_EQ(reader.readAt(buffer.data() + 1, c.count, c.offset, done), c.end);
        EXPECT_EQ(done, c.done);
        // An offset of 60000 is clamped to 20000 to keep the pointer inside the string.
        EXPECT_EQ(0, std::memcmp(buffer.data() + 1, bytes.data() + std::min<uint64_t>(c.offset, kFileSize), done));
    }
    struct statfs volume {};
    // A disk file system answers past its cache; tmpfs and the like through it.
    if (::fstatfs(fd, &volume) == 0 && volume.f_type == kExt4) {
        EXPECT_TRUE(reader.isDirect());
    }
    ::close(fd);
}

TEST(UncachedReader, ReadsOfAnyShapeGiveTheFilesBytes) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    {
        SCOPED_TRACE("the temporary folder");
        expectReadsOfAnyShape(scratch.path());
    }
    // The temporary folder is already checked; only the tmpfs pass is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs mount needs root";
    TmpfsMount tmpfs(1 << 20);
    if (!tmpfs.isMounted()) GTEST_SKIP() << "tmpfs refused";
    SCOPED_TRACE("tmpfs");
    expectReadsOfAnyShape(tmpfs.path());
}

}  // namespace
