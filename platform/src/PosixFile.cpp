#include "platform/PosixFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/BlockIO.h"
#include "platform/LastError.h"

namespace Platform {

namespace {

int failErrno(int err, const std::string& path) {
    setLastErrorFromErrno(err, path.c_str());
    return -1;
}

// Advisory share lock: the emulation of Windows share modes between our own
// descriptors (see the header).
bool takeShareLock(int fd, bool exclusive) {
    int rc;
    do {
        rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    // File systems without flock support: sharing is simply not enforced.
    if (errno == ENOLCK || errno == EOPNOTSUPP) return true;
    setLastError(errno == EWOULDBLOCK ? Error::SharingViolation : fromErrno(errno));
    return false;
}

int openRaw(const std::string& path, int flags, mode_t mode = 0666) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

int openExistingFile(const std::string& path, bool writable) {
    // Non-blocking, so that a FIFO (whose open waits for the other end) returns at
    // once; its type is refused below and the flag cleared for everything else.
    const int fd = openRaw(path, (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK);
    if (fd < 0) return failErrno(errno, path);
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (known && (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        // The system refuses to open a folder as a file; pipes are no files either.
        ::close(fd);
        setLastError(S_ISDIR(st.st_mode) ? Error::AccessDenied : Error::NotSupported);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return failErrno(err, path);
    }
    if (!takeShareLock(fd, false)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int createFile(const std::string& path, bool exclusive) {
    // No O_TRUNC: the file may only be cut once the share lock is ours.
    const int fd = openRaw(path, O_RDWR | O_CREAT);
    if (fd < 0) return failErrno(errno, path);
    if (!takeShareLock(fd, exclusive)) {
        ::close(fd);
        return -1;
    }
    if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        return failErrno(err, path);
    }
    return fd;
}

int createNewFile(const std::string& path) {
    const int fd = openRaw(path, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return failErrno(errno, path);
    return fd;
}

int createNewFile(const std::string& path, bool exclusive, bool privateToUser) {
    const int fd = openRaw(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, privateToUser ? 0600 : 0666);
    if (fd < 0) return failErrno(errno, path);
    if (!takeShareLock(fd, exclusive)) {
        // O_EXCL made the name ours: a failure leaves nothing behind.
        ::unlink(path.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

int createNewFileAt(int folderFd, const std::string& name, bool exclusive) {
    int fd;
    do {
        fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failErrno(errno, name);
    if (!takeShareLock(fd, exclusive)) {
        ::unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
        return -1;
    }
    return fd;
}

unsigned defaultFileMode() {
    // "Umask:\t0022" in the process status (Linux 4.7 on).
    unsigned mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return 0666 & ~mask;
}

void closeFile(int fd) {
    if (fd >= 0) ::close(fd);  // no retry on EINTR: the descriptor is gone either way
}

bool flushAsAtClose(int fd) {
    const int second = ::dup(fd);
    if (second < 0 || (::close(second) != 0 && errno != EINTR)) {
        setLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool syncAndCloseFile(int fd) {
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err == 0) return true;
    setLastErrorFromErrno(err);
    return false;
}

bool syncFolderEntry(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setLastErrorFromErrno(errno, folder.c_str());
        return false;
    }
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a folder (EINVAL); their entries are
    // written with the file.
    if (err == 0 || err == EINVAL) return true;
    setLastErrorFromErrno(err);
    return false;
}

bool readFileAt(int fd, uint64_t offset, void* buffer, uint32_t count, uint32_t& done) {
    return readFullAt(fd, buffer, count, offset, done) != TransferEnd::Failed;
}

bool writeFileAt(int fd, uint64_t offset, const void* buffer, uint32_t count, uint32_t& done) {
    switch (writeFullAt(fd, buffer, count, offset, done)) {
        case TransferEnd::Complete:
            return true;
        case TransferEnd::EndOfFile:  // nothing taken and no error: treat as a full medium
            setLastError(Error::DiskFull);
            return false;
        case TransferEnd::Failed:
            break;
    }
    return false;
}

void adviseSequential(int fd) {
    if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void forgetCachedDeviceBlocks(int fd) {
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

void readDeviceWithoutReadAhead(int fd) {
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
}

bool getFileSizeOf(int fd, uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
            setLastErrorFromErrno(errno);
            return false;
        }
        size = bytes;
        return true;
    }
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool setFileSizeOf(int fd, uint64_t size) {
    if (size > static_cast<uint64_t>(INT64_MAX)) {
        setLastError(Error::InvalidParameter);
        return false;
    }
    uint64_t current = 0;
    if (!getFileSizeOf(fd, current)) return false;
    if (size > current) {
        int rc;
        do {
            rc = ::posix_fallocate(fd, static_cast<off_t>(current),
                                   static_cast<off_t>(size - current));
        } while (rc == EINTR);
        // EOPNOTSUPP/EINVAL: the file system cannot reserve; ftruncate below
        // still sets the size (sparse).
        if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) {
            setLastErrorFromErrno(rc);
            return false;
        }
    }
    int rc;
    do {
        rc = ::ftruncate(fd, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool deleteFile(const std::string& path) {
    // Honour an exclusive holder among our own descriptors, as the system's
    // share modes would. A file we cannot open is left to unlink to judge.
    const int probe = openRaw(path, O_RDONLY | O_NONBLOCK);
    if (probe >= 0) {
        struct stat st {};
        const bool isDir = ::fstat(probe, &st) == 0 && S_ISDIR(st.st_mode);
        const bool free = isDir || takeShareLock(probe, false);
        ::close(probe);
        if (isDir) {
            setLastError(Error::AccessDenied);
            return false;
        }
        if (!free) return false;
    }
    if (::unlink(path.c_str()) != 0) {
        setLastErrorFromErrno(errno, path.c_str());
        return false;
    }
    return true;
}

}  // namespace Platform
