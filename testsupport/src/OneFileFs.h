#pragma once
// What the tests' FUSE servers share: one image file served under its own
// name as the only file at the mount's root.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace OneFileFs {

struct Served {
    int fd = -1;
    std::string name;  // "/" + the image's own name
    off_t size = 0;
    mode_t mode = 0444;
};

inline Served served;

// Opens the image with `flags`; false (and a line on stderr) when it cannot.
inline bool open(const char* image, int flags, mode_t mode) {
    served.fd = ::open(image, flags | O_CLOEXEC);
    if (served.fd < 0) {
        std::perror(image);
        return false;
    }
    struct stat attributes {};
    ::fstat(served.fd, &attributes);
    served.size = attributes.st_size;
    served.mode = mode;
    const std::string path = image;
    served.name = "/" + path.substr(path.rfind('/') + 1);
    return true;
}

inline int getAttributes(const char* path, struct stat* attributes, fuse_file_info*) {
    std::memset(attributes, 0, sizeof *attributes);
    if (std::strcmp(path, "/") == 0) {
        attributes->st_mode = S_IFDIR | 0755;
        attributes->st_nlink = 2;
        return 0;
    }
    if (served.name != path) return -ENOENT;
    attributes->st_mode = S_IFREG | served.mode;
    attributes->st_nlink = 1;
    attributes->st_size = served.size;
    attributes->st_uid = ::getuid();
    attributes->st_gid = ::getgid();
    return 0;
}

inline int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                      fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, served.name.c_str() + 1, nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

// The volume as large as its image, in 512-byte blocks, as an image's
// driver tells it.
inline int fileSystemSpace(const char*, struct statvfs* space) {
    std::memset(space, 0, sizeof *space);
    space->f_bsize = 512;
    space->f_frsize = 512;
    space->f_blocks = fsblkcnt_t(served.size / 512);
    space->f_namemax = 255;
    return 0;
}

// The operations every server has; it adds its own open, read and write.
inline fuse_operations operations() {
    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.readdir = readFolder;
    operations.statfs = fileSystemSpace;
    return operations;
}

}  // namespace OneFileFs
