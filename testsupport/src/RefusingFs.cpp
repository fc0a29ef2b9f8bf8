// A FUSE view of a folder whose driver refuses a step of a save, as some
// drivers of other file systems do:
//
//   refusing-fs MODE SOURCE MOUNTPOINT
//
//   refuse-size  setting a file's size (truncate, fallocate) fails with EPERM;
//                the data written is kept.
//   drop-after-refused-size
//                the same, and every write to a file after its size was
//                refused is answered as done but stores nothing: the file
//                grows with zeros.
//   refuse-size-unreadable
//                the same as refuse-size, and a file whose size was refused
//                cannot be read (EIO): what it kept cannot be looked at.
//   fail-close   closing a file written through that descriptor fails with
//                EIO (the data stays as written).
//
// The kernel's page cache is used as for any volume (no direct I/O), so what
// a reader of the same file sees may not be what the server kept. Runs in the
// foreground until the mount is taken away (fusermount3 -u).
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

enum class Mode { refuseSize, dropAfterRefusedSize, refuseSizeUnreadable, failClose };
Mode mode = Mode::refuseSize;
std::string source;
// Files whose size was refused (drop-after-refused-size, refuse-size-unreadable).
std::set<std::string> refused;
// Open descriptors (by their handle number) that wrote (fail-close).
uint64_t nextHandle = 1;
std::set<uint64_t> wrote;

std::string real(const char* path) { return source + path; }
int fail() { return -errno; }

int getAttributes(const char* path, struct stat* attributes, fuse_file_info*) {
    return ::lstat(real(path).c_str(), attributes) == 0 ? 0 : fail();
}

int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    DIR* dir = ::opendir(real(path).c_str());
    if (dir == nullptr) return fail();
    while (const dirent* entry = ::readdir(dir)) fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(dir);
    return 0;
}

int openFile(const char* path, fuse_file_info* info) {
    const int fd = ::open(real(path).c_str(), info->flags & ~(O_CREAT | O_EXCL | O_TRUNC));
    if (fd < 0) return fail();
    ::close(fd);
    info->fh = nextHandle++;
    return 0;
}

int createFile(const char* path, mode_t fileMode, fuse_file_info* info) {
    const int fd = ::open(real(path).c_str(), info->flags | O_CREAT, fileMode);
    if (fd < 0) return fail();
    ::close(fd);
    refused.erase(path);
    info->fh = nextHandle++;
    return 0;
}

int readFile(const char* path, char* buffer, size_t length, off_t offset, fuse_file_info*) {
    if (mode == Mode::refuseSizeUnreadable && refused.count(path)) return -EIO;
    const int fd = ::open(real(path).c_str(), O_RDONLY);
    if (fd < 0) return fail();
    const ssize_t n = ::pread(fd, buffer, length, offset);
    const int error = errno;
    ::close(fd);
    return n < 0 ? -error : int(n);
}

int writeFile(const char* path, const char* buffer, size_t length, off_t offset, fuse_file_info* info) {
    wrote.insert(info->fh);
    const int fd = ::open(real(path).c_str(), O_WRONLY);
    if (fd < 0) return fail();
    ssize_t n = 0;
    if (mode == Mode::dropAfterRefusedSize && refused.count(path)) {
        struct stat st {};
        const off_t end = offset + off_t(length);
        n = ::fstat(fd, &st) == 0 && (st.st_size >= end || ::ftruncate(fd, end) == 0) ? ssize_t(length) : -1;
    } else {
        n = ::pwrite(fd, buffer, length, offset);
    }
    const int error = errno;
    ::close(fd);
    return n < 0 ? -error : int(n);
}

int refuseSize(const char* path) {
    if (mode == Mode::failClose) return 0;
    refused.insert(path);
    return -EPERM;
}

int truncateFile(const char* path, off_t size, fuse_file_info*) {
    if (const int error = refuseSize(path)) return error;
    return ::truncate(real(path).c_str(), size) == 0 ? 0 : fail();
}

int reserve(const char* path, int, off_t, off_t, fuse_file_info*) {
    if (const int error = refuseSize(path)) return error;
    return -EOPNOTSUPP;
}

int syncFile(const char*, int, fuse_file_info*) { return 0; }
int flushFile(const char*, fuse_file_info* info) { return mode == Mode::failClose && wrote.count(info->fh) ? -EIO : 0; }
int releaseFile(const char*, fuse_file_info* info) {
    wrote.erase(info->fh);
    return 0;
}
int makeFolder(const char* path, mode_t folderMode) { return ::mkdir(real(path).c_str(), folderMode) == 0 ? 0 : fail(); }
int removeFile(const char* path) { return ::unlink(real(path).c_str()) == 0 ? 0 : fail(); }
int removeFolder(const char* path) { return ::rmdir(real(path).c_str()) == 0 ? 0 : fail(); }
int renameFile(const char* from, const char* to, unsigned int flags) {
    if (flags != 0) return -EINVAL;
    return ::rename(real(from).c_str(), real(to).c_str()) == 0 ? 0 : fail();
}
int changeMode(const char* path, mode_t fileMode, fuse_file_info*) {
    return ::chmod(real(path).c_str(), fileMode) == 0 ? 0 : fail();
}
int changeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
    return ::lchown(real(path).c_str(), uid, gid) == 0 ? 0 : fail();
}
int setTimes(const char* path, const timespec times[2], fuse_file_info*) {
    return ::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}
int fileSystemSpace(const char* path, struct statvfs* space) {
    return ::statvfs(real(path).c_str(), space) == 0 ? 0 : fail();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string modeName = argc == 4 ? argv[1] : "";
    if (modeName == "refuse-size")
        mode = Mode::refuseSize;
    else if (modeName == "drop-after-refused-size")
        mode = Mode::dropAfterRefusedSize;
    else if (modeName == "refuse-size-unreadable")
        mode = Mode::refuseSizeUnreadable;
    else if (modeName == "fail-close")
        mode = Mode::failClose;
    else {
        std::fprintf(stderr, "usage: %s refuse-size|drop-after-refused-size|refuse-size-unreadable|fail-close SOURCE MOUNTPOINT\n", argv[0]);
        return 1;
    }
    char* absolute = ::realpath(argv[2], nullptr);
    if (absolute == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    source = absolute;
    std::free(absolute);

    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.readdir = readFolder;
    operations.open = openFile;
    operations.create = createFile;
    operations.read = readFile;
    operations.write = writeFile;
    operations.fsync = syncFile;
    operations.flush = flushFile;
    operations.release = releaseFile;
    operations.fallocate = reserve;
    operations.mkdir = makeFolder;
    operations.unlink = removeFile;
    operations.rmdir = removeFolder;
    operations.rename = renameFile;
    operations.truncate = truncateFile;
    operations.chmod = changeMode;
    operations.chown = changeOwner;
    operations.utimens = setTimes;
    operations.statfs = fileSystemSpace;
    char* fuseArguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"),
                             const_cast<char*>("-o"), const_cast<char*>("default_permissions"), argv[3]};
    return fuse_main(6, fuseArguments, &operations, nullptr);
}
