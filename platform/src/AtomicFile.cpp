#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LastError.h"

namespace Platform {

namespace {

bool failWith(int err, const std::string& path) {
    setLastErrorFromErrno(err, path.c_str());
    return false;
}

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// After a rename the folder entry itself must reach the disk too.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writeFileAtomically(const std::string& path, const void* data, size_t size, bool replace, mode_t mode) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    // The name itself, never what a link there points to: a link is replaced
    // as it is, its target untouched.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!replace) {
            setLastError(Error::AlreadyExists);
            return false;
        }
        if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
    }

    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failWith(errno, temporary);
    int err = 0;
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, static_cast<const char*>(data), size) || ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) {
        // link() refuses an existing target, so a file created meanwhile by
        // someone else is never overwritten when replacing is not wanted.
        const int rc = replace ? ::rename(temporary.c_str(), path.c_str()) : ::link(temporary.c_str(), path.c_str());
        if (rc != 0) err = errno;
    }
    if (err != 0 || !replace) ::unlink(temporary.c_str());
    if (err != 0) return failWith(err, path);
    syncFolder(folder);
    return true;
}

bool replaceFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return failWith(errno, to);
    return true;
}

}  // namespace Platform
