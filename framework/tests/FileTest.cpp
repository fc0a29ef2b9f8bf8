/*
 * Exercises Files::File on the real Linux file system, checking results together with
 * getLastError, which gives Windows error numbers. A File is closed until open, create, createNew
 * or attach succeeds, and the tests cover calls in the wrong state as well as the normal path.
 * Kernel features stand in for rare failures: /dev/full and a file-size limit for a full disk,
 * /proc/self/mem for a read that breaks off. Others check what handles may do to each other and
 * who owns a descriptor.
 */
#include "framework/File.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <future>
#include <cstring>
#include <functional>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "testsupport/ScratchFolder.h"

using Files::File;
using Utils::RandomAccessStream;

namespace {

// These are Windows system error numbers, which File reports in place of errno values.
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kDiskFull = 112;

class FileTest : public ::testing::Test {
protected:
    ScratchFolder folder;
};

TEST_F(FileTest, OpenOfMissingFileFailsWithFileNotFoundAndStaysClosed) {
    File file(folder / "missing.bin");
    EXPECT_FALSE(file.open(false));
    EXPECT_EQ(kFileNotFound, file.getLastError());
    EXPECT_FALSE(file.isOpen());
}

// A FIFO would block open() until a writer comes; it is refused at once.
TEST_F(FileTest, OpenOfAFifoIsRefusedWithoutWaiting) {
    const std::string path = folder / "fifo";
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0666));
    for (bool writable : {false, true}) {
        File file(path);
        // The open runs on another thread, so one that blocks fails the test after 10 seconds
        // instead of hanging the whole run.
        auto opened = std::async(std::launch::async, [&] { return file.open(writable); });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Release the blocked open through the other end, then fail.
            const int other = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
            // A FIFO opened for both reading and writing serves as whichever end the blocked open
            // lacks. It has to stay open until that call has returned, and the thread must finish
            // before the file it uses is destroyed.
            opened.wait();
            if (other >= 0) ::close(other);
            FAIL() << "open waited on the FIFO (writable " << writable << ")";
        }
        EXPECT_FALSE(opened.get()) << writable;
        EXPECT_EQ(50u, file.getLastError()) << writable;
        EXPECT_FALSE(file.isOpen());
    }
}

TEST_F(FileTest, OpenInMissingFolderFailsWithPathNotFound) {
    File file(folder / "no/such.bin");
    EXPECT_FALSE(file.open(false));
    // A missing folder gives 3 and a missing file in an existing folder gives 2, so callers can
    // tell the two apart.
    EXPECT_EQ(3u, file.getLastError());
}

TEST_F(FileTest, OperationsInTheWrongStateFailWithoutTouchingTheFile) {
    const std::string path = folder.write("a.bin", "0123456789");
    File closed(path);
    uint8_t buffer[4];
    struct Case {
        const char* name;
        std::function<bool(File&)> call;  // true when the result says "failed"
        uint32_t error;
    };
    // Each call has its own way to say "failed": read and write return 0, tell, getSize and seek
    // return -1, setSize and commit return false. close returns nothing, so its case yields true
    // and only the error counts, which is kFileNotFound here instead of kInvalidParameter.
    const Case cases[] = {
        {"read", [&](File& f) { return f.read(buffer, 4) == 0; }, kInvalidParameter},
        {"write", [&](File& f) { return f.write("x", 1) == 0; }, kInvalidParameter},
        {"tell", [](File& f) { return f.tell() == -1; }, kInvalidParameter},
        {"getSize", [](File& f) { return f.getSize() == -1; }, kInvalidParameter},
        {"seek", [](File& f) { return f.seek(0, 0) == -1; }, kInvalidParameter},
        {"setSize", [](File& f) { return !f.setSize(0); }, kInvalidParameter},
        {"close", [](File& f) { f.close(); return true; }, kFileNotFound},
        {"commit", [](File& f) { return !f.commit(); }, kInvalidParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.call(closed));
        EXPECT_EQ(c.error, closed.getLastError());
    }
    EXPECT_EQ("0123456789", ScratchFolder::read(path));

    File open(path);
    ASSERT_TRUE(open.open(false));
    EXPECT_FALSE(open.open(true)) << "second open";
    EXPECT_EQ(kInvalidParameter, open.getLastError());
    EXPECT_FALSE(open.create(false)) << "create while open";
    EXPECT_EQ(kInvalidParameter, open.getLastError());
    EXPECT_FALSE(open.remove()) << "remove while open";
    EXPECT_EQ(kInvalidParameter, open.getLastError());
    EXPECT_EQ(-1, open.seek(0, 3)) << "unknown origin";
    EXPECT_EQ(kInvalidParameter, open.getLastError());
    // The first handle still works and the file is untouched.
    EXPECT_EQ(4u, open.read(buffer, 4));
    EXPECT_EQ(0, std::memcmp(buffer, "0123", 4));
    // The successful read clears the error that the refused seek left behind.
    EXPECT_EQ(0u, open.getLastError());
    EXPECT_EQ("0123456789", ScratchFolder::read(path));
}

TEST_F(FileTest, WriteOnReadOnlyFileIsRefused) {
    File file(folder.write("a.bin", "abc"));
    ASSERT_TRUE(file.open(false));
    EXPECT_FALSE(file.isWritable());
    EXPECT_EQ(0u, file.write("xyz", 3));
    // An open but read-only file answers with 5, access denied, while a closed one gives
    // kInvalidParameter.
    EXPECT_EQ(5u, file.getLastError());
}

TEST_F(FileTest, CreateWritesReadsBackAndTruncatesAnExistingFile) {
    const std::string path = folder.write("a.bin", std::string(1000, 'x'));
    File file(path);
    ASSERT_TRUE(file.create(false));
    EXPECT_TRUE(file.isWritable());
    EXPECT_EQ(0, file.getSize());
    EXPECT_EQ(5u, file.write("hello", 5));
    EXPECT_EQ(5, file.tell());
    // Reading and writing share one position, so without the rewind the read would start at the
    // end and get nothing.
    EXPECT_TRUE(file.rewind());
    char buffer[16] = {};
    // The buffer starts out zeroed and only 5 of its 16 bytes are filled, which gives the string
    // comparison its terminator.
    EXPECT_EQ(5u, file.read(buffer, sizeof buffer)) << "short read at the end";
    EXPECT_STREQ("hello", buffer);
    EXPECT_EQ(0u, file.read(buffer, sizeof buffer)) << "at the end";
    // Reaching the end is no error. A read that returns 0 is told apart from a failed one only by
    // getLastError.
    EXPECT_EQ(0u, file.getLastError());
    file.close();
    EXPECT_EQ(0u, file.getLastError());
    EXPECT_TRUE(file.isWritable()) << "close keeps the flag";
    EXPECT_EQ("hello", ScratchFolder::read(path));
}

TEST_F(FileTest, CreateNewNeverReplacesAnExistingFile) {
    const std::string taken = folder.write("taken.bin", "keep me");
    File existing(taken);
    EXPECT_FALSE(existing.createNew(false));
    // 183 is the Windows code for a file that already exists.
    EXPECT_EQ(183u, existing.getLastError());
    EXPECT_FALSE(existing.isOpen());
    EXPECT_EQ("keep me", ScratchFolder::read(taken));

    File fresh((folder / "fresh.bin"));
    ASSERT_TRUE(fresh.createNew(false));
    EXPECT_EQ(5u, fresh.write("hello", 5));
    fresh.close();
    EXPECT_EQ("hello", ScratchFolder::read((folder / "fresh.bin")));
    struct stat info {};
    ASSERT_EQ(0, ::stat((folder / "fresh.bin").c_str(), &info));
    // umask can only be read by setting it, so it is set to 0 here and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022, for example, the expected mode is 0644.
    EXPECT_EQ(0666u & ~mask, info.st_mode & 0777u) << "a saved file is the user's, not a private temporary";
}

TEST_F(FileTest, SeekFromEachOriginAndPastTheEnd) {
    File file(folder.write("a.bin", "0123456789"));
    ASSERT_TRUE(file.open(true));
    EXPECT_EQ(4, file.seek(4, RandomAccessStream::soBegin));
    EXPECT_EQ(6, file.seek(2, RandomAccessStream::soCurrent));
    // Three before the end of 10 bytes is position 7. The read below moves it to 8, which is the
    // position the failed seek has to keep.
    EXPECT_EQ(7, file.seek(-3, RandomAccessStream::soEnd));
    char c = 0;
    EXPECT_EQ(1u, file.read(&c, 1));
    EXPECT_EQ('7', c);
    EXPECT_EQ(-1, file.seek(-1, RandomAccessStream::soBegin)) << "before the start";
    EXPECT_EQ(kInvalidParameter, file.getLastError());
    EXPECT_EQ(8, file.tell()) << "a failed seek keeps the position";
    // A seek past the end is allowed and does not fail; the one byte written at position 20 then
    // makes the size 21.
    EXPECT_EQ(20, file.seek(20, RandomAccessStream::soBegin));
    EXPECT_EQ(1u, file.write("!", 1));
    EXPECT_EQ(21, file.getSize()) << "writing past the end fills the gap";
}

TEST_F(FileTest, HasMoreDataAndSkip) {
    File file(folder.write("a.bin", "0123456789"));
    ASSERT_TRUE(file.open(false));
    EXPECT_EQ(9u, file.skip(9));
    EXPECT_TRUE(file.hasMoreData()) << "one byte before the end";
    EXPECT_EQ(1u, file.skip(1));
    EXPECT_FALSE(file.hasMoreData()) << "at the end";
    EXPECT_EQ(5u, file.skip(5)) << "skipping past the end reports the full count";
    // The answer must stay false after skipping beyond the end. Merely testing whether position
    // and size differ would promise data that is not there.
    EXPECT_FALSE(file.hasMoreData());
}

TEST_F(FileTest, SetSizeShrinksAndGrowsWithThePositionAtTheNewEnd) {
    const std::string path = folder.write("a.bin", std::string(100, 'a'));
    File file(path);
    ASSERT_TRUE(file.open(true));
    ASSERT_TRUE(file.setSize(10));
    // The position goes to the new end on shrinking and on growing, so a caller that wants to
    // write elsewhere has to seek after setSize.
    EXPECT_EQ(10, file.tell());
    EXPECT_EQ(10, file.getSize());
    ASSERT_TRUE(file.setSize(5000));
    EXPECT_EQ(5000, file.tell());
    file.close();
    const std::string content = ScratchFolder::read(path);
    ASSERT_EQ(5000u, content.size());
    // The 90 letters cut off by shrinking must not come back: 10 letters remain, followed by 4990
    // zero bytes.
    EXPECT_EQ(std::string(10, 'a') + std::string(4990, '\0'), content);
}

TEST_F(FileTest, SetSizeBeyondTheAllowedSizeFailsAsDiskFull) {
    // A file-size limit stands in for a full disk: the reservation fails in
    // setSize, not at a later write.
    File file(folder / "big.bin");
    ASSERT_TRUE(file.create(false));
    struct rlimit old {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the system call returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit is lowered, to 1 MiB, so that it can be raised again without privileges.
    // The 4 MiB asked for below exceed it.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    const bool grown = file.setSize(4 << 20);
    const uint32_t error = file.getLastError();
    // Limit and handler apply to the whole process, so both are put back before any check, and the
    // result and error are kept in variables until then.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(grown);
    EXPECT_EQ(kDiskFull, error);
}

TEST_F(FileTest, WriteToAFullDeviceReportsDiskFull) {
    File full("/dev/full");
    if (!full.open(true)) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(0u, full.write("abc", 3));
    EXPECT_EQ(kDiskFull, full.getLastError());
}

TEST_F(FileTest, AReadThatFailsPartWayConsumesNothing) {
    // Reading this process's memory fails with an I/O error where the address
    // space has a hole: a read across the end of a mapping gets its first part,
    // then the error.
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* area = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, static_cast<void*>(area));
    // Unmapping the second of the two pages makes the hole directly behind the first.
    munmap(area + page, page);
    std::memset(area, 'm', page);
    File memory("/proc/self/mem");
    if (!memory.open(false)) {
        munmap(area, page);
        GTEST_SKIP() << "no /proc/self/mem";
    }
    // The position is 100 bytes before the hole, so the read of 200 bytes gets 100 and then fails.
    // It must return 0, not 100, and leave the position at the start.
    const auto start = static_cast<int64_t>(reinterpret_cast<uintptr_t>(area) + page - 100);
    ASSERT_EQ(start, memory.seek(start, RandomAccessStream::soBegin));
    char buffer[200] = {};
    EXPECT_EQ(0u, memory.read(buffer, sizeof buffer));
    EXPECT_EQ(1117u, memory.getLastError());
    EXPECT_EQ(start, memory.tell()) << "the part read before the error is not skipped";
    EXPECT_EQ(100u, memory.read(buffer, 100)) << "the good part can still be read";
    EXPECT_EQ(std::string(100, 'm'), std::string(buffer, 100));
    munmap(area, page);
}

TEST_F(FileTest, SharingBetweenHandles) {
    const std::string path = folder.write("a.bin", "old content");
    File shared(path);
    ASSERT_TRUE(shared.create(false));
    ASSERT_EQ(10u, shared.write("0123456789", 10));
    File other(path);
    EXPECT_TRUE(other.open(true)) << "a non-exclusive create lets others in";
    other.close();

    // Exclusive use also holds between two File objects of the same process, which is how this
    // test can check it.
    File exclusive(folder / "x.bin");
    ASSERT_TRUE(exclusive.create(true));
    File intruder(folder / "x.bin");
    EXPECT_FALSE(intruder.open(false));
    EXPECT_EQ(kSharingViolation, intruder.getLastError());
    // Linux itself would unlink a file that is open elsewhere, so the refusal has to come from
    // File.
    EXPECT_FALSE(intruder.remove());
    EXPECT_EQ(kSharingViolation, intruder.getLastError());
    exclusive.close();
    EXPECT_TRUE(intruder.open(false)) << "free again once closed";

    File late(path);
    // The conflict must be noticed before the file is truncated. Truncating as part of the opening
    // call would empty it even though the create is then refused.
    EXPECT_FALSE(late.create(true)) << "exclusive create while another handle is open";
    EXPECT_EQ(kSharingViolation, late.getLastError());
    shared.close();
    EXPECT_EQ("0123456789", ScratchFolder::read(path)) << "the refused create truncated nothing";
}

// A descriptor made and owned elsewhere is written through and never closed
// by the File, whichever way it lets go; commit, which would close it, is
// refused.
TEST_F(FileTest, AnAttachedDescriptorStaysWithItsOwner) {
    const std::string path = folder / "owned.bin";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // One round lets go of the descriptor through close, the other through the destructor, and
    // both use the same descriptor.
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "closed" : "destroyed");
        {
            File file(path);
            ASSERT_TRUE(file.attach(fd));
            EXPECT_FALSE(file.attach(fd));
            EXPECT_EQ(5u, file.write("bytes", 5));
            EXPECT_FALSE(file.commit());
            EXPECT_EQ(kInvalidParameter, file.getLastError());
            if (closeFirst) file.close();
        }
        // For a closed descriptor F_GETFD returns -1. For this one it returns the flag set by
        // O_CLOEXEC when it was opened.
        EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << "the descriptor was closed";
    }
    char bytes[6] = {};
    // pread reads from offset 0 whatever position the writes left behind, and the zeroed sixth
    // byte ends the string.
    EXPECT_EQ(5, ::pread(fd, bytes, 5, 0));
    EXPECT_STREQ("bytes", bytes);
    ::close(fd);
    File none(path);
    EXPECT_FALSE(none.attach(-1));
}

TEST_F(FileTest, RemoveDeletesAClosedFile) {
    const std::string path = folder.write("a.bin", "x");
    File file(path);
    EXPECT_TRUE(file.remove());
    EXPECT_EQ(0u, file.getLastError());
    // remove works on a File that was never opened. A second call finds nothing and reports that
    // as an error, not as success.
    EXPECT_FALSE(file.remove());
    EXPECT_EQ(kFileNotFound, file.getLastError());
}

}  // namespace
