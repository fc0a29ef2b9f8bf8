#include "platform/NamedSignal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/PosixFileSystem.h"

namespace Platform {

namespace {

// A real folder (not a link) of this user's where nobody else may write.
bool isPrivateFolder(const std::string& path, uid_t user) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & 022) == 0;
}

// $XDG_RUNTIME_DIR when it is private to the user; else "kx-<uid>" in the
// temporary folder, made 0700, and taken only when it is private to the user
// (a name another user took first, or a link planted there, is refused). Empty
// with AccessDenied when there is none.
std::string privateFolder() {
    const uid_t user = ::geteuid();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime, user)) return runtimeFolder();
    const std::string folder = tempFolder() + "/kx-" + std::to_string(user);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        setLastErrorFromErrno(errno, folder.c_str());
        return std::string();
    }
    if (!isPrivateFolder(folder, user)) {
        setLastError(Error::AccessDenied);
        return std::string();
    }
    return folder;
}

// Empty when there is no private folder.
std::string objectPath(const std::string& name) {
    const std::string folder = privateFolder();
    return folder.empty() ? folder : folder + "/" + name;
}

}  // namespace

NamedLock::NamedLock(const std::string& name) {
    const std::string path = objectPath(name);
    if (path.empty()) return;
    do {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        setLastErrorFromErrno(errno, path.c_str());
        return;
    }
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_owner = true;
        setLastError(Error::Success);
    } else if (errno == EWOULDBLOCK) {
        setLastError(Error::AlreadyExists);
    } else {
        setLastErrorFromErrno(errno, path.c_str());
        ::close(m_fd);
        m_fd = -1;
    }
}

NamedLock::~NamedLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing drops the lock
}

NamedEvent::NamedEvent(const std::string& name, bool owner)
    : m_path(objectPath(name)), m_owner(owner) {
    if (m_path.empty()) return;
    if (::mkfifo(m_path.c_str(), 0600) != 0 && errno != EEXIST) {
        setLastErrorFromErrno(errno, m_path.c_str());
        return;
    }
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        // Something else sits on the name: never read or write a stranger's file.
        setLastError(Error::AccessDenied);
        return;
    }
    if (m_owner) {
        // Read-write so the open neither blocks nor sees an end of file while
        // no later instance has the FIFO open.
        m_fd = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) {
            setLastErrorFromErrno(errno, m_path.c_str());
            return;
        }
        // Bytes left by a former owner's era are no signal for us.
        take();
    } else {
        // Fails with ENXIO while no owner listens; set() tries again.
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    }
}

NamedEvent::~NamedEvent() {
    if (m_fd >= 0) ::close(m_fd);
}

bool NamedEvent::set() {
    if (m_owner || m_path.empty()) return false;
    if (m_fd < 0) {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) {
            setLastErrorFromErrno(errno, m_path.c_str());
            return false;
        }
    }
    const char byte = 1;
    ssize_t n;
    do {
        n = ::write(m_fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    // A full FIFO already holds a pending signal.
    if (n == 1 || (n < 0 && errno == EAGAIN)) return true;
    setLastErrorFromErrno(errno);
    return false;
}

bool NamedEvent::take() {
    if (!m_owner || m_fd < 0) return false;
    bool signalled = false;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            signalled = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return signalled;
}

}  // namespace Platform
