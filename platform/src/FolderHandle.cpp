#include "platform/FolderHandle.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/PosixFile.h"

namespace Platform {

FolderHandle::~FolderHandle() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FolderHandle::open(const std::string& path, bool create) {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_path = path;
    // A trailing slash has the system follow a link at the last name.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (create && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        setLastErrorFromErrno(errno, path.c_str());
        return false;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link gives ELOOP, a file ENOTDIR: neither is a folder of ours.
        if (errno == ELOOP || errno == ENOTDIR)
            setLastError(Error::AccessDenied);
        else if (errno == ENOENT)
            setLastError(Error::PathNotFound);  // the folder is missing, not a file in it
        else
            setLastErrorFromErrno(errno, path.c_str());
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        setLastError(Error::AccessDenied);
        return false;
    }
    m_fd = fd;
    return true;
}

bool FolderHandle::contains(const std::string& name) const {
    struct stat st {};
    return ::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int FolderHandle::createNewFile(const std::string& name, bool exclusive) const {
    return createNewFileAt(m_fd, name, exclusive);
}

bool FolderHandle::moveInto(const std::string& from, const std::string& name) const {
    if (::renameat2(AT_FDCWD, from.c_str(), m_fd, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    setLastErrorFromErrno(errno, from.c_str());
    return false;
}

bool FolderHandle::deleteFile(const std::string& name) const {
    if (::unlinkat(m_fd, name.c_str(), 0) == 0) return true;
    setLastErrorFromErrno(errno, name.c_str());
    return false;
}

}  // namespace Platform
