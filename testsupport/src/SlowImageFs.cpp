// Serves one image file, read-write, as the only file of a FUSE mount, and
// takes its time over every write: `MICROSECONDS` per MiB written, as a slow
// card's, until SIGUSR1 makes it write at full speed (so a test ends without
// waiting for what it left cached). Tests attach a loop device to the
// served file.
//
//   slow-image-fs IMAGE MICROSECONDS MOUNTPOINT
//
// Runs in the foreground until the mount is taken away (fusermount3 -u).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "OneFileFs.h"

namespace {

using OneFileFs::served;

std::atomic<long long> microsecondsPerMiB{0};

void goFast(int) { microsecondsPerMiB = 0; }

int openFile(const char* path, fuse_file_info* info) {
    if (served.name != path) return -ENOENT;
    // Every write reaches this server, and waits for it.
    info->direct_io = 1;
    return 0;
}

int readFile(const char*, char* buffer, size_t length, off_t offset, fuse_file_info*) {
    const ssize_t n = ::pread(served.fd, buffer, length, offset);
    return n < 0 ? -errno : int(n);
}

int writeFile(const char*, const char* buffer, size_t length, off_t offset, fuse_file_info*) {
    if (offset >= served.size) return -ENOSPC;
    if (offset + off_t(length) > served.size) length = size_t(served.size - offset);
    std::this_thread::sleep_for(std::chrono::microseconds(microsecondsPerMiB.load() * static_cast<long long>(length) >> 20));
    const ssize_t n = ::pwrite(served.fd, buffer, length, offset);
    return n < 0 ? -errno : int(n);
}

int truncateFile(const char*, off_t, fuse_file_info*) { return -EPERM; }

int flushFile(const char*, fuse_file_info*) { return 0; }

int syncFile(const char*, int, fuse_file_info*) { return ::fdatasync(served.fd) == 0 ? 0 : -errno; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE MICROSECONDS MOUNTPOINT\n", argv[0]);
        return 1;
    }
    if (!OneFileFs::open(argv[1], O_RDWR, 0644)) return 1;
    microsecondsPerMiB = std::strtoll(argv[2], nullptr, 0);
    std::signal(SIGUSR1, goFast);

    fuse_operations operations = OneFileFs::operations();
    operations.open = openFile;
    operations.read = readFile;
    operations.write = writeFile;
    operations.truncate = truncateFile;
    operations.flush = flushFile;
    operations.fsync = syncFile;
    char* fuseArguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"),
                             const_cast<char*>("-o"), const_cast<char*>("default_permissions"), argv[3]};
    return fuse_main(6, fuseArguments, &operations, nullptr);
}
