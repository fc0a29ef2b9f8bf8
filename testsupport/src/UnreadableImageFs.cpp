// Serves one image file, read-only, as the only file of a FUSE mount, with a
// byte range that cannot be read: every read touching it fails with EIO, as
// a failing card's does (or with ERRNO, such as ENOMEDIUM or ENXIO for a card
// that stops answering from FIRST on), after HANG_MS milliseconds (a card in
// a reader that waits for its time-out). With ERRNO 0 they are served after
// HANG_MS (a slow card). Tests point a program at the served file.
//
//   unreadable-image-fs [--log FILE] [--hang-while FILE | --fail-while FILE | --fail-once[=SECTOR] | --fail-first-ask]
//                       IMAGE FIRST LENGTH
//                       [ERRNO [HANG_MS]] MOUNTPOINT
//
// FIRST and LENGTH may each be a list separated by commas, for several ranges
// (a single LENGTH holds for every FIRST); they fail alike.
//
// With --hang-while, reads touching the range do not fail: they hang, as a
// card that stops answering does, for as long as FILE exists, and are then
// served; other requests are served meanwhile. With --fail-while, they fail
// (after HANG_MS) for as long as FILE exists, and are served from then on, as
// a card that comes back. With --fail-once, a read fails
// when it touches a 512-byte sector (SECTOR bytes) of the range not failed before (after
// HANG_MS): each sector reads at its second try, as a weak card's may. With
// --fail-first-ask, a read touching the range fails the first time that very
// request (offset and length) is asked, and is served when asked again, as a
// reader's transient fault.
//
// With --log, every read request is appended to FILE as it is answered, one
// line each: its offset, its length and 0 (served) or the errno it failed with.
//
// Runs in the foreground until the mount is taken away (fusermount3 -u).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "OneFileFs.h"

namespace {

using OneFileFs::served;

// A range that cannot be read; with --fail-once, its sectors that failed a read.
struct Range {
    off_t first = 0;
    off_t end = 0;
    std::vector<bool> failed;
};

// The ranges that cannot be read, and how their reads fail.
struct Fault {
    std::vector<Range> ranges;
    int error = EIO;
    long hangMs = 0;
    std::string hangWhile;
    std::string failWhile;
    bool once = false;
    off_t sector = 512;  // the unit whose first read fails (--fail-once)
    bool firstAsk = false;
    // With firstAsk, the requests asked so far: (offset, length).
    std::set<std::pair<off_t, size_t>> asked;
};

Fault fault;
std::mutex failedLock;
FILE* requestLog = nullptr;
std::mutex logLock;

// The request's answer, logged.
int answered(off_t offset, size_t length, int result) {
    if (requestLog) {
        std::lock_guard lock(logLock);
        std::fprintf(requestLog, "%lld %zu %d\n", (long long)offset, length, result < 0 ? -result : 0);
        std::fflush(requestLog);
    }
    return result;
}

bool touches(off_t offset, size_t length) {
    for (const Range& range : fault.ranges)
        if (offset < range.end && offset + off_t(length) > range.first) return true;
    return false;
}

// Whether a read of [offset, offset + length) fails, touching a range: it
// fails at the first sector not failed before, as a card's request ends at
// the first sector it cannot give; the sectors after it were not tried.
bool failsOnce(off_t offset, size_t length) {
    std::lock_guard lock(failedLock);
    for (Range& range : fault.ranges) {
        if (offset >= range.end || offset + off_t(length) <= range.first) continue;
        // Sectors counted from the image's start, as the card's are.
        const off_t from = std::max(offset, range.first);
        const off_t to = std::min(offset + off_t(length), range.end);
        const off_t base = range.first / fault.sector;
        for (off_t sector = from / fault.sector; sector * fault.sector < to; ++sector)
            if (!range.failed[size_t(sector - base)]) return range.failed[size_t(sector - base)] = true;
    }
    return false;
}

std::vector<off_t> numbers(const char* list) {
    std::vector<off_t> values;
    for (const char* at = list; *at;) {
        char* end = nullptr;
        values.push_back(off_t(std::strtoll(at, &end, 0)));
        at = *end == ',' ? end + 1 : end;
        if (end == at && *at) break;
    }
    return values;
}

int openFile(const char* path, fuse_file_info* info) {
    if (served.name != path) return -ENOENT;
    if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    // Every read reaches this server: the kernel keeps no copy of a page
    // that would hide the failure.
    info->direct_io = 1;
    return 0;
}

// A failing read's answer comes after HANG_MS, as a card's after its time-out.
void waitHangMs() {
    if (fault.hangMs <= 0) return;
    const timespec wait{fault.hangMs / 1000, fault.hangMs % 1000 * 1000000};
    ::nanosleep(&wait, nullptr);
}

int readRange(char* buffer, size_t length, off_t offset) {
    if (touches(offset, length)) {
        bool firstAsk = false;
        if (fault.firstAsk) {
            std::lock_guard lock(failedLock);
            firstAsk = fault.asked.insert({offset, length}).second;
        }
        if (fault.firstAsk) {
            if (firstAsk) {
                waitHangMs();
                return -fault.error;
            }
        } else if (fault.once) {
            if (failsOnce(offset, length)) {
                waitHangMs();
                return -fault.error;
            }
        } else if (!fault.failWhile.empty()) {
            if (::access(fault.failWhile.c_str(), F_OK) == 0) {
                waitHangMs();
                return -fault.error;
            }
        } else if (fault.hangWhile.empty()) {
            waitHangMs();
            if (fault.error != 0) return -fault.error;
        } else {
            while (::access(fault.hangWhile.c_str(), F_OK) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const ssize_t n = ::pread(served.fd, buffer, length, offset);
    return n < 0 ? -errno : int(n);
}

int readFile(const char*, char* buffer, size_t length, off_t offset, fuse_file_info*) {
    return answered(offset, length, readRange(buffer, length, offset));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--log") == 0) {
        requestLog = std::fopen(argv[2], "a");
        if (!requestLog) {
            std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[2]);
            return 1;
        }
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc >= 7 && (std::strcmp(argv[1], "--hang-while") == 0 || std::strcmp(argv[1], "--fail-while") == 0)) {
        (argv[1][2] == 'h' ? fault.hangWhile : fault.failWhile) = argv[2];
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    } else if (argc >= 6 && (std::strncmp(argv[1], "--fail-once", 11) == 0 || std::strcmp(argv[1], "--fail-first-ask") == 0)) {
        // --fail-once=SIZE: sectors of SIZE bytes (a card of 4096-byte sectors).
        if (std::strncmp(argv[1], "--fail-once=", 12) == 0) fault.sector = off_t(std::strtol(argv[1] + 12, nullptr, 0));
        if (fault.sector < 512 || fault.sector % 512 != 0) {
            std::fprintf(stderr, "%s: a sector is a multiple of 512 bytes\n", argv[0]);
            return 1;
        }
        (std::strncmp(argv[1], "--fail-once", 11) == 0 ? fault.once : fault.firstAsk) = true;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: %s [--log FILE] [--hang-while FILE | --fail-while FILE | --fail-once[=SECTOR] | --fail-first-ask] IMAGE FIRST LENGTH [ERRNO [HANG_MS]] MOUNTPOINT\n",
                     argv[0]);
        return 1;
    }
    char* mountPoint = argv[argc - 1];
    if (!OneFileFs::open(argv[1], O_RDONLY, 0444)) return 1;
    const std::vector<off_t> firsts = numbers(argv[2]);
    const std::vector<off_t> lengths = numbers(argv[3]);
    if (firsts.empty() || (lengths.size() != 1 && lengths.size() != firsts.size())) {
        std::fprintf(stderr, "%s: give one LENGTH, or one for each FIRST\n", argv[0]);
        return 1;
    }
    for (size_t i = 0; i < firsts.size(); ++i) {
        Range range;
        range.first = firsts[i];
        range.end = range.first + lengths[lengths.size() == 1 ? 0 : i];
        // Only --fail-once keeps account of sectors: a range may run to the
        // card's end, a terabyte on.
        if (fault.once) range.failed.assign(size_t((range.end - 1) / fault.sector - range.first / fault.sector + 1), false);
        fault.ranges.push_back(std::move(range));
    }
    if (argc > 5) fault.error = int(std::strtol(argv[4], nullptr, 0));
    if (argc > 6) fault.hangMs = std::strtol(argv[5], nullptr, 0);

    fuse_operations operations = OneFileFs::operations();
    operations.open = openFile;
    operations.read = readFile;
    // Reads that hang are served on threads of their own, so that the mount's
    // other requests (a stat of every mount by another program, the file's
    // attributes) do not queue behind them, as on a card.
    char* fuseArguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-o"),
                             const_cast<char*>("ro,default_permissions"), mountPoint, const_cast<char*>("-s")};
    const bool hangs = fault.hangMs > 0 || !fault.hangWhile.empty();
    return fuse_main(hangs ? 5 : 6, fuseArguments, &operations, nullptr);
}
