#include "platform/FileRename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/LastError.h"

namespace Platform {

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    setLastErrorFromErrno(errno, from.c_str());
    return false;
}

int renameNoReplaceAt(int folderFd, const std::string& from, const std::string& to) {
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A link fails on a taken name as well.
    if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0) return errno;
    ::unlinkat(folderFd, from.c_str(), 0);
    return 0;
}

int createUnnamedFileAt(int folderFd) {
    int fd;
    do {
        fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int nameUnnamedFileAt(int fd, int folderFd, const std::string& name) {
    // Through /proc: a link by the descriptor itself needs a privilege.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, path, folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    if (error == EEXIST || ::access("/proc/self/fd", F_OK) == 0) return error;
    return ::linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

}  // namespace Platform
