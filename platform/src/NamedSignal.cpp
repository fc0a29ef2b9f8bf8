#include "platform/NamedSignal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/PosixFileSystem.h"

namespace Platform {

namespace {

std::string objectPath(const std::string& name) { return runtimeFolder() + "/" + name; }

}  // namespace

NamedLock::NamedLock(const std::string& name) {
    const std::string path = objectPath(name);
    do {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
        m_fd = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            setLastErrorFromErrno(errno, m_path.c_str());
            return;
        }
        // Bytes left by a former owner's era are no signal for us.
        take();
    } else {
        // Fails with ENXIO while no owner listens; set() tries again.
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
}

NamedEvent::~NamedEvent() {
    if (m_fd >= 0) ::close(m_fd);
}

bool NamedEvent::set() {
    if (m_owner) return false;
    if (m_fd < 0) {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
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
