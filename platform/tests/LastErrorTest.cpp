/*
 * Checks three pieces of the platform layer: the translation of errno values to Windows error
 * numbers, the last-error slot with its texts, and the seeded random sequence. The slot and the
 * generator keep their state per thread, so their tests start a second thread and join it before
 * comparing what it saw.
 */
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/CrtRandom.h"

namespace {

using namespace Platform;

struct ErrnoCase {
    int err;
    WinError expected;
};

class ErrnoMapTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapTest, MapsToWindowsNumber) {
    EXPECT_EQ(fromErrno(GetParam().err), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ErrnoMapTest,
                         ::testing::Values(ErrnoCase{ENOENT, 2}, ErrnoCase{EACCES, 5},
                                           ErrnoCase{EPERM, 5}, ErrnoCase{ENOSPC, 112},
                                           ErrnoCase{EINVAL, 87}, ErrnoCase{EIO, 1117},
                                           ErrnoCase{ENOMEDIUM, 21}, ErrnoCase{ENODEV, 55},
                                           ErrnoCase{ENXIO, 55}, ErrnoCase{EBUSY, 32},
                                           ErrnoCase{ENOTSUP, 50}, ErrnoCase{ENOSYS, 50},
                                           ErrnoCase{EEXIST, 183}, ErrnoCase{EPROTO, 31}));

TEST(ErrnoMap, MissingFileOrMissingFolderByParent) {
    EXPECT_EQ(fromErrno(ENOENT, "/tmp/surely-not-here-kx"), Error::FileNotFound);
    // The parent folder decides the answer: /tmp exists, so the name above lacks only the file,
    // while here the parent itself is missing. A bare relative name counts as a missing file.
    EXPECT_EQ(fromErrno(ENOENT, "/tmp/surely-not-here-kx/child"), Error::PathNotFound);
    EXPECT_EQ(fromErrno(ENOENT, "relative-name"), Error::FileNotFound);
}

TEST(LastError, IsPerThread) {
    setLastError(Error::AccessDenied);
    // Starts at a value other than Success, so the check fails if the thread never stores its own
    // reading.
    WinError seen = 99;
    std::thread([&] { seen = getLastError(); }).join();
    EXPECT_EQ(seen, Error::Success);
    EXPECT_EQ(getLastError(), Error::AccessDenied);
}

TEST(LastError, TextIsOneLineAndEmptyWhenUnknown) {
    EXPECT_EQ(errorText(Error::FileNotFound), "No such file or directory");
    EXPECT_EQ(errorText(Error::DiskFull), "No space left on device");
    EXPECT_EQ(errorText(4242), "");
}

TEST(CrtRandom, MatchesTheClassicSequence) {
    crtSrand(1);
    // First values of the classic generator seeded with 1.
    EXPECT_EQ(crtRand(), 41);
    EXPECT_EQ(crtRand(), 18467);
    EXPECT_EQ(crtRand(), 6334);
    int other = -1;
    // This thread has already drawn three numbers, so a shared generator would not give 41 here.
    std::thread([&] { other = crtRand(); }).join();
    EXPECT_EQ(other, 41);  // unseeded threads start from 1
}

}  // namespace
