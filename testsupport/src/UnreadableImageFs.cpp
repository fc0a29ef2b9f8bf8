// Serves one image file, read-only, as the only file of a FUSE mount, with a
// byte range that cannot be read: every read touching it fails with EIO, as
// a failing card's does (or with ERRNO, such as ENOMEDIUM or ENXIO for a card
// that stops answering from FIRST on), after HANG_MS milliseconds (a card in
// a reader that waits for its time-out). Tests point a program at the served
// file.
//
//   unreadable-image-fs [--hang-while FILE] IMAGE FIRST LENGTH MOUNTPOINT [ERRNO [HANG_MS]]
//
// With --hang-while, reads touching the range do not fail: they hang, as a
// card that stops answering does, for as long as FILE exists, and are then
// served; other requests are served meanwhile.
//
// Runs in the foreground until the mount is taken away (fusermount3 -u).
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

struct Served {
    int fd = -1;
    std::string name;  // "/" + the image's own name
    off_t size = 0;
    off_t first = 0;
    off_t end = 0;
    int error = EIO;
    long hangMs = 0;
    std::string hangWhile;
};

Served served;

int getAttributes(const char* path, struct stat* attributes, fuse_file_info*) {
    std::memset(attributes, 0, sizeof *attributes);
    if (std::strcmp(path, "/") == 0) {
        attributes->st_mode = S_IFDIR | 0755;
        attributes->st_nlink = 2;
        return 0;
    }
    if (served.name != path) return -ENOENT;
    attributes->st_mode = S_IFREG | 0444;
    attributes->st_nlink = 1;
    attributes->st_size = served.size;
    attributes->st_uid = ::getuid();
    attributes->st_gid = ::getgid();
    return 0;
}

int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, served.name.c_str() + 1, nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int openFile(const char* path, fuse_file_info* info) {
    if (served.name != path) return -ENOENT;
    if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    // Every read reaches this server: the kernel keeps no copy of a page
    // that would hide the failure.
    info->direct_io = 1;
    return 0;
}

int readFile(const char*, char* buffer, size_t length, off_t offset, fuse_file_info*) {
    if (offset < served.end && offset + off_t(length) > served.first) {
        if (served.hangWhile.empty()) {
            if (served.hangMs > 0) {
                const timespec wait{served.hangMs / 1000, served.hangMs % 1000 * 1000000};
                ::nanosleep(&wait, nullptr);
            }
            return -served.error;
        }
        while (::access(served.hangWhile.c_str(), F_OK) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const ssize_t n = ::pread(served.fd, buffer, length, offset);
    return n < 0 ? -errno : int(n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 7 && std::strcmp(argv[1], "--hang-while") == 0) {
        served.hangWhile = argv[2];
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: %s [--hang-while FILE] IMAGE FIRST LENGTH MOUNTPOINT [ERRNO [HANG_MS]]\n",
                     argv[0]);
        return 1;
    }
    served.fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (served.fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    struct stat attributes {};
    ::fstat(served.fd, &attributes);
    served.size = attributes.st_size;
    const std::string image = argv[1];
    served.name = "/" + image.substr(image.rfind('/') + 1);
    served.first = off_t(std::strtoll(argv[2], nullptr, 0));
    served.end = served.first + off_t(std::strtoll(argv[3], nullptr, 0));
    if (argc > 5) served.error = int(std::strtol(argv[5], nullptr, 0));
    if (argc > 6) served.hangMs = std::strtol(argv[6], nullptr, 0);

    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.readdir = readFolder;
    operations.open = openFile;
    operations.read = readFile;
    // Reads that hang are served on threads of their own, so that the mount's
    // other requests (a stat of every mount by another program, the file's
    // attributes) do not queue behind them, as on a card.
    char* fuseArguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-o"),
                             const_cast<char*>("ro,default_permissions"), argv[4], const_cast<char*>("-s")};
    const bool hangs = served.hangMs > 0 || !served.hangWhile.empty();
    return fuse_main(hangs ? 5 : 6, fuseArguments, &operations, nullptr);
}
