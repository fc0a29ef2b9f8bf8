// A FUSE view of a folder, or of one file, that holds nothing open: every
// request opens what it names, by path, and closes it again (as bindfs-like
// servers and some image servers do). SOURCE is taken as given, relative ones
// against the working folder the server keeps (it stays in the foreground).
//
//   pass-through-fs SOURCE MOUNTPOINT
//
// A folder is served whole, read-write; a regular file is served read-write
// as the only file of the mount, under its own name. Runs until the mount is
// taken away (fusermount3 -u).
//
// As real servers do, it may keep a file of its own open (a state file, read
// and written: PASS_THROUGH_STATE names it), and take its source from its
// environment instead (SOURCE "-": PASS_THROUGH_SOURCE names it).
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string source;
bool oneFile = false;
std::string fileName;  // "/" + the served file's own name

// The source path of a request's path; empty when the view has no such name.
std::string real(const char* path) {
    if (!oneFile) return source + path;
    if (fileName == path) return source;
    return std::strcmp(path, "/") == 0 ? std::string(".") : std::string();
}

int fail() { return -errno; }

// libfuse moves to "/" as it starts: back to where relative names were given.
// Nothing is cached in the kernel: every look-up asks the source as it is
// now (the view's root answers as missing at once once its source is gone).
std::string workingFolder;
void* start(fuse_conn_info*, fuse_config* config) {
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    if (::chdir(workingFolder.c_str()) != 0) std::perror(workingFolder.c_str());
    return nullptr;
}

int getAttributes(const char* path, struct stat* attributes, fuse_file_info*) {
    if (oneFile && std::strcmp(path, "/") == 0) {
        std::memset(attributes, 0, sizeof *attributes);
        attributes->st_mode = S_IFDIR | 0755;
        attributes->st_nlink = 2;
        return 0;
    }
    const std::string name = real(path);
    if (name.empty()) return -ENOENT;
    return ::lstat(name.c_str(), attributes) == 0 ? 0 : fail();
}

int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    if (oneFile) {
        fill(buffer, fileName.c_str() + 1, nullptr, 0, fuse_fill_dir_flags(0));
        return 0;
    }
    DIR* dir = ::opendir(real(path).c_str());
    if (dir == nullptr) return fail();
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(dir);
    return 0;
}

// Opened to check, closed at once: nothing stays held.
int openFile(const char* path, fuse_file_info* info) {
    const int fd = ::open(real(path).c_str(), info->flags & ~(O_CREAT | O_EXCL | O_TRUNC));
    if (fd < 0) return fail();
    ::close(fd);
    info->direct_io = 1;
    return 0;
}

int createFile(const char* path, mode_t mode, fuse_file_info* info) {
    if (oneFile) return -EPERM;
    const int fd = ::open(real(path).c_str(), info->flags | O_CREAT, mode);
    if (fd < 0) return fail();
    ::close(fd);
    info->direct_io = 1;
    return 0;
}

int readFile(const char* path, char* buffer, size_t length, off_t offset, fuse_file_info*) {
    const int fd = ::open(real(path).c_str(), O_RDONLY);
    if (fd < 0) return fail();
    const ssize_t n = ::pread(fd, buffer, length, offset);
    const int error = errno;
    ::close(fd);
    return n < 0 ? -error : int(n);
}

int writeFile(const char* path, const char* buffer, size_t length, off_t offset, fuse_file_info*) {
    const int fd = ::open(real(path).c_str(), O_WRONLY);
    if (fd < 0) return fail();
    const ssize_t n = ::pwrite(fd, buffer, length, offset);
    const int error = errno;
    ::close(fd);
    return n < 0 ? -error : int(n);
}

int syncFile(const char* path, int, fuse_file_info*) {
    const int fd = ::open(real(path).c_str(), O_RDONLY);
    if (fd < 0) return fail();
    const int result = ::fsync(fd) == 0 ? 0 : -errno;
    ::close(fd);
    return result;
}

int flushFile(const char*, fuse_file_info*) { return 0; }
int makeFolder(const char* path, mode_t mode) { return oneFile ? -EPERM : ::mkdir(real(path).c_str(), mode) == 0 ? 0 : fail(); }
int removeFile(const char* path) { return oneFile ? -EPERM : ::unlink(real(path).c_str()) == 0 ? 0 : fail(); }
int removeFolder(const char* path) { return oneFile ? -EPERM : ::rmdir(real(path).c_str()) == 0 ? 0 : fail(); }
int renameFile(const char* from, const char* to, unsigned int flags) {
    if (oneFile || flags != 0) return oneFile ? -EPERM : -EINVAL;
    return ::rename(real(from).c_str(), real(to).c_str()) == 0 ? 0 : fail();
}
int truncateFile(const char* path, off_t size, fuse_file_info*) {
    return ::truncate(real(path).c_str(), size) == 0 ? 0 : fail();
}
int changeMode(const char* path, mode_t mode, fuse_file_info*) {
    return ::chmod(real(path).c_str(), mode) == 0 ? 0 : fail();
}
int changeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
    return ::lchown(real(path).c_str(), uid, gid) == 0 ? 0 : fail();
}
int setTimes(const char* path, const timespec times[2], fuse_file_info*) {
    return ::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}
int fileSystemSpace(const char* path, struct statvfs* space) {
    return ::statvfs(oneFile ? "." : real(path).c_str(), space) == 0 ? 0 : fail();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT\n", argv[0]);
        return 1;
    }
    source = argv[1];
    if (source == "-") {
        const char* named = std::getenv("PASS_THROUGH_SOURCE");
        source = named != nullptr ? named : "";
    }
    if (const char* state = std::getenv("PASS_THROUGH_STATE"); state != nullptr) {
        // Held open to the end, never closed.
        const int fd = ::open(state, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, "state\n", 6) != 6) {
            std::perror(state);
            return 1;
        }
    }
    struct stat attributes {};
    if (::stat(source.c_str(), &attributes) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    oneFile = S_ISREG(attributes.st_mode);
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return 1;
    workingFolder = cwd;
    if (oneFile) fileName = "/" + source.substr(source.rfind('/') + 1);

    fuse_operations operations{};
    operations.init = start;
    operations.getattr = getAttributes;
    operations.readdir = readFolder;
    operations.open = openFile;
    operations.create = createFile;
    operations.read = readFile;
    operations.write = writeFile;
    operations.fsync = syncFile;
    operations.flush = flushFile;
    operations.mkdir = makeFolder;
    operations.unlink = removeFile;
    operations.rmdir = removeFolder;
    operations.rename = renameFile;
    operations.truncate = truncateFile;
    operations.chmod = changeMode;
    operations.chown = changeOwner;
    operations.utimens = setTimes;
    operations.statfs = fileSystemSpace;
    // The mount point is passed on as given, relative or not.
    char* fuseArguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"),
                             const_cast<char*>("-o"), const_cast<char*>("default_permissions"), argv[2]};
    return fuse_main(6, fuseArguments, &operations, nullptr);
}
