// A FUSE view of a folder, or of one file, that holds nothing open: every
// request opens what it names, by path, and closes it again (as bindfs-like
// servers and some image servers do). SOURCE is taken as given, relative ones
// against the working folder the server keeps (it stays in the foreground).
//
//   pass-through-fs [--conf=FILE | --script FILE] [--fsname=NAME] SOURCE MOUNTPOINT
//
// A folder is served whole, read-write; a regular file is served read-write
// as the only file of the mount, under its own name. Runs until the mount is
// taken away (fusermount3 -u).
//
// As real servers do, it may keep a file of its own open (a state file, read
// and written: PASS_THROUGH_STATE names it), and take its source from its
// environment instead (SOURCE "-": PASS_THROUGH_SOURCE names it), or from a
// file its command line names (SOURCE "-": the first line of FILE), as a
// configuration file or an interpreter's script; the mount table shows NAME
// as the mount's source.
//
// PASS_THROUGH_FAULT makes it a driver that refuses a step of a save, as some
// drivers of other file systems do:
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
//   fail-write   every write fails with EIO and stores nothing (a stick
//                pulled, a driver's error).
//
// With a fault the kernel caches as for any volume (no direct I/O, the usual
// timeouts), so what a reader of the same file sees may not be what the
// server kept; fallocate always fails; and a folder's view holds its source
// open, as a driver holds its volume's device.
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

std::string source;
bool oneFile = false;
std::string fileName;  // "/" + the served file's own name

enum class Fault { none, refuseSize, dropAfterRefusedSize, refuseSizeUnreadable, failClose, failWrite };
Fault fault = Fault::none;
// Files whose size was refused (drop-after-refused-size, refuse-size-unreadable).
std::set<std::string> refused;
// Open descriptors (by their handle number) that wrote (fail-close).
uint64_t nextHandle = 1;
std::set<uint64_t> wrote;

// The source path of a request's path; empty when the view has no such name.
std::string real(const char* path) {
    if (!oneFile) return source + path;
    if (fileName == path) return source;
    return std::strcmp(path, "/") == 0 ? std::string(".") : std::string();
}

int fail() { return -errno; }

// libfuse moves to "/" as it starts: back to where relative names were given.
// Nothing is cached in the kernel: every look-up asks the source as it is
// now (the view's root answers as missing at once once its source is gone);
// with a fault the kernel's defaults stay.
std::string workingFolder;
void* start(fuse_conn_info*, fuse_config* config) {
    if (fault == Fault::none) {
        config->attr_timeout = 0;
        config->entry_timeout = 0;
        config->negative_timeout = 0;
    }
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

// A handle of its own per open descriptor; direct I/O unless a fault is set
// (dropped writes must be able to sit in the page cache).
void opened(fuse_file_info* info) {
    info->fh = nextHandle++;
    info->direct_io = fault == Fault::none;
}

// Opened to check, closed at once: nothing stays held.
int openFile(const char* path, fuse_file_info* info) {
    const int fd = ::open(real(path).c_str(), info->flags & ~(O_CREAT | O_EXCL | O_TRUNC));
    if (fd < 0) return fail();
    ::close(fd);
    opened(info);
    return 0;
}

int createFile(const char* path, mode_t mode, fuse_file_info* info) {
    if (oneFile) return -EPERM;
    const int fd = ::open(real(path).c_str(), info->flags | O_CREAT, mode);
    if (fd < 0) return fail();
    ::close(fd);
    refused.erase(path);
    opened(info);
    return 0;
}

int readFile(const char* path, char* buffer, size_t length, off_t offset, fuse_file_info*) {
    if (fault == Fault::refuseSizeUnreadable && refused.count(path)) return -EIO;
    const int fd = ::open(real(path).c_str(), O_RDONLY);
    if (fd < 0) return fail();
    const ssize_t n = ::pread(fd, buffer, length, offset);
    const int error = errno;
    ::close(fd);
    return n < 0 ? -error : int(n);
}

int writeFile(const char* path, const char* buffer, size_t length, off_t offset, fuse_file_info* info) {
    wrote.insert(info->fh);
    if (fault == Fault::failWrite) return -EIO;
    const int fd = ::open(real(path).c_str(), O_WRONLY);
    if (fd < 0) return fail();
    ssize_t n = 0;
    if (fault == Fault::dropAfterRefusedSize && refused.count(path)) {
        // Answered as written; the file only grows, with zeros.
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

int syncFile(const char* path, int, fuse_file_info*) {
    const int fd = ::open(real(path).c_str(), O_RDONLY);
    if (fd < 0) return fail();
    const int result = ::fsync(fd) == 0 ? 0 : -errno;
    ::close(fd);
    return result;
}

// 0, or EPERM once the path is marked refused, under a size fault.
int refuseSize(const char* path) {
    if (fault == Fault::none || fault == Fault::failClose || fault == Fault::failWrite) return 0;
    refused.insert(path);
    return -EPERM;
}

int reserve(const char* path, int, off_t, off_t, fuse_file_info*) {
    if (const int error = refuseSize(path)) return error;
    return -EOPNOTSUPP;
}

int flushFile(const char*, fuse_file_info* info) { return fault == Fault::failClose && wrote.count(info->fh) ? -EIO : 0; }
int releaseFile(const char*, fuse_file_info* info) {
    wrote.erase(info->fh);
    return 0;
}
int makeFolder(const char* path, mode_t mode) { return oneFile ? -EPERM : ::mkdir(real(path).c_str(), mode) == 0 ? 0 : fail(); }
int removeFile(const char* path) { return oneFile ? -EPERM : ::unlink(real(path).c_str()) == 0 ? 0 : fail(); }
int removeFolder(const char* path) { return oneFile ? -EPERM : ::rmdir(real(path).c_str()) == 0 ? 0 : fail(); }
int renameFile(const char* from, const char* to, unsigned int flags) {
    if (oneFile || flags != 0) return oneFile ? -EPERM : -EINVAL;
    return ::rename(real(from).c_str(), real(to).c_str()) == 0 ? 0 : fail();
}
int truncateFile(const char* path, off_t size, fuse_file_info*) {
    if (const int error = refuseSize(path)) return error;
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

// The first line of `path`; empty when it cannot be read.
std::string firstLine(const char* path) {
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) return std::string();
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    std::string text = read ? line : "";
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    std::string sourceFile;
    std::string fsname;
    while (argc > 3 && std::strncmp(argv[1], "--", 2) == 0) {
        if (std::strncmp(argv[1], "--conf=", 7) == 0) {
            sourceFile = argv[1] + 7;
        } else if (std::strcmp(argv[1], "--script") == 0) {
            sourceFile = argv[2];
            --argc;
            ++argv;
        } else if (std::strncmp(argv[1], "--fsname=", 9) == 0) {
            fsname = std::string("fsname=") + (argv[1] + 9);
        } else {
            break;
        }
        --argc;
        ++argv;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s [--conf=FILE | --script FILE] [--fsname=NAME] SOURCE MOUNTPOINT\n", program);
        return 1;
    }
    if (const char* named = std::getenv("PASS_THROUGH_FAULT"); named != nullptr && *named != '\0') {
        const std::string name = named;
        if (name == "refuse-size")
            fault = Fault::refuseSize;
        else if (name == "drop-after-refused-size")
            fault = Fault::dropAfterRefusedSize;
        else if (name == "refuse-size-unreadable")
            fault = Fault::refuseSizeUnreadable;
        else if (name == "fail-close")
            fault = Fault::failClose;
        else if (name == "fail-write")
            fault = Fault::failWrite;
        else {
            std::fprintf(stderr, "%s: PASS_THROUGH_FAULT %s is not one of refuse-size, drop-after-refused-size, "
                                 "refuse-size-unreadable, fail-close, fail-write\n", argv[0], named);
            return 1;
        }
    }
    source = argv[1];
    if (source == "-" && !sourceFile.empty()) {
        source = firstLine(sourceFile.c_str());
    } else if (source == "-") {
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
    // Held open to the end, never closed.
    if (fault != Fault::none && !oneFile && ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) < 0) {
        std::perror(source.c_str());
        return 1;
    }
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
    operations.release = releaseFile;
    // Without a fault the kernel answers fallocate as unsupported itself.
    if (fault != Fault::none) operations.fallocate = reserve;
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
    std::string options = "default_permissions";
    if (!fsname.empty()) options += "," + fsname;
    char* fuseArguments[] = {const_cast<char*>(program), const_cast<char*>("-f"), const_cast<char*>("-s"),
                             const_cast<char*>("-o"), options.data(), argv[2]};
    return fuse_main(6, fuseArguments, &operations, nullptr);
}
