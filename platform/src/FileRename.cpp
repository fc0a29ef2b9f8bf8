#include "platform/FileRename.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LastError.h"

namespace Platform {

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    setLastErrorFromErrno(errno, from.c_str());
    return false;
}

bool renameToFreeName(const std::string& from, const std::string& stem, int tries, std::string& to) {
    for (int number = 1; number <= tries; ++number) {
        const std::string candidate = number == 1 ? stem : stem + "-" + std::to_string(number);
        if (renameNoReplace(from, candidate)) {
            to = candidate;
            return true;
        }
        if (getLastError() != Error::AlreadyExists) return false;
    }
    return false;
}

namespace {

// Renames once `to` is seen free, with the folder locked for the check and
// the rename: writers of this suite into one folder never race; another
// program that takes the name in between loses its file to the rename.
int renameIfFreeAt(int folderFd, const std::string& from, const std::string& to) {
    // A description of its own, so the lock also holds between threads.
    const int lock = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0)
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    struct stat st {};
    int error = EEXIST;
    if (::fstatat(folderFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        error = errno != ENOENT ? errno : ::renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0 ? 0 : errno;
    if (lock >= 0) ::close(lock);
    return error;
}

}  // namespace

int renameNoReplaceAt(int folderFd, const std::string& from, const std::string& to) {
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A link fails on a taken name as well.
    if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) == 0) {
        ::unlinkat(folderFd, from.c_str(), 0);
        return 0;
    }
    // FAT has no links (EPERM), through FUSE neither.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    return renameIfFreeAt(folderFd, from, to);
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

namespace Platform {

PendingFile::~PendingFile() { discard(); }

int PendingFile::create(int folderFd, const std::function<std::string(unsigned)>& temporaryName) {
    discard();
    m_folderFd = folderFd;
    m_fd = createUnnamedFileAt(folderFd);
    if (m_fd >= 0) {
        m_unnamed = m_created = true;
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    // Without unnamed files: a temporary name, another one while a file
    // (maybe one an earlier run left behind) has it.
    int error = EEXIST;
    for (unsigned n = 0; n < 100 && error == EEXIST; ++n) {
        m_temporary = temporaryName(n);
        do {
            m_fd = ::openat(folderFd, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (m_fd < 0 && errno == EINTR);
        error = m_fd >= 0 ? 0 : errno;
    }
    if (error != 0) {
        m_temporary.clear();
        return error;
    }
    m_created = true;
    return 0;
}

int PendingFile::closeFile() {
    // A delayed write error (a full disk on some file systems) shows here.
    const int error = ::close(m_fd) == 0 || errno == EINTR ? 0 : errno;
    m_fd = -1;
    return error;
}

int PendingFile::place(const std::string& name, bool durable) {
    if (!m_created) return EBADF;
    if (durable && m_fd >= 0 && ::fdatasync(m_fd) != 0 && errno != EINVAL) return errno;
    if (m_unnamed) {
        if (const int error = nameUnnamedFileAt(m_fd, m_folderFd, name)) return error;
        // The name is this file's own: a close that fails takes it back.
        if (const int error = closeFile()) {
            ::unlinkat(m_folderFd, name.c_str(), 0);
            m_created = false;
            return error;
        }
    } else {
        // Closed first, so a write error never reaches the name.
        if (m_fd >= 0)
            if (const int error = closeFile()) return error;
        if (const int error = renameNoReplaceAt(m_folderFd, m_temporary, name)) return error;
        m_temporary.clear();
    }
    m_created = false;
    if (durable && ::fsync(m_folderFd) != 0 && errno != EINVAL) {
        const int error = errno;
        ::unlinkat(m_folderFd, name.c_str(), 0);
        return error;
    }
    return 0;
}

int PendingFile::readBack(int sourceFd, uint64_t size, bool& same) {
    same = false;
    if (!m_created || m_fd < 0) return EBADF;
    if (::fdatasync(m_fd) != 0 && errno != EINVAL) return errno;
    // A new open: a FUSE volume then drops the pages it kept of the file, so
    // the reads below ask its server.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", m_fd);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 && !m_unnamed) fd = ::openat(m_folderFd, m_temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    int error = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (static_cast<uint64_t>(st.st_size) == size) {
        constexpr size_t kPiece = size_t{1} << 20;
        std::vector<char> kept(kPiece), wanted(kPiece);
        same = true;
        for (uint64_t at = 0; at < size && same && error == 0;) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(kPiece, size - at));
            // Short reads are taken as they come, and the piece is read again.
            const ssize_t got = ::pread(fd, kept.data(), length, static_cast<off_t>(at));
            if (got < 0) {
                if (errno != EINTR) error = errno;
                continue;
            }
            if (got == 0) {
                same = false;  // ends before its size
                break;
            }
            size_t done = 0;
            while (done < static_cast<size_t>(got) && error == 0) {
                const ssize_t n = ::pread(sourceFd, wanted.data() + done, static_cast<size_t>(got) - done,
                                          static_cast<off_t>(at + done));
                if (n > 0)
                    done += static_cast<size_t>(n);
                else if (n == 0)
                    error = EIO;  // the source is shorter than `size`
                else if (errno != EINTR)
                    error = errno;
            }
            if (error == 0) same = std::memcmp(kept.data(), wanted.data(), done) == 0;
            at += done;
        }
    }
    ::close(fd);
    if (error != 0) same = false;
    return error;
}

void PendingFile::discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (m_created && !m_temporary.empty()) ::unlinkat(m_folderFd, m_temporary.c_str(), 0);
    m_created = m_unnamed = false;
    m_temporary.clear();
}

}  // namespace Platform
