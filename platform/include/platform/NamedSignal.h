#pragma once
// Named cross-process objects for the single-instance guard, in a folder
// private to the user: $XDG_RUNTIME_DIR when it is a folder of the user's
// where no one else may write, else "kx-<uid>" in $TMPDIR (else /tmp), made 0700 and
// refused when it is a link or not private to the user. No link is followed
// to the objects; without a private folder the objects are not valid
// (AccessDenied).
// - NamedLock: a lock file held with flock(LOCK_EX | LOCK_NB). The holder is the
//   "owner"; the kernel drops the lock when the holder's process ends, so a dead
//   first instance never blocks a new one. The file itself stays behind.
// - NamedEvent: a FIFO. The owner keeps it open for reading; set() writes one
//   byte; take() drains all pending bytes, so several sets before one take are
//   seen once (an auto-reset event).
#include <string>

namespace Platform {

class NamedLock {
public:
    // Tries to take the lock named `name`. Check isValid() / isOwner().
    explicit NamedLock(const std::string& name);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // The lock file could be opened (the lock is held or held by another).
    bool isValid() const { return m_fd >= 0; }
    // This object holds the lock.
    bool isOwner() const { return m_owner; }

private:
    int m_fd = -1;
    bool m_owner = false;
};

class NamedEvent {
public:
    // `owner` opens the FIFO for reading (creating it); others open it for
    // writing, which fails while no owner has it open (then set() retries).
    NamedEvent(const std::string& name, bool owner);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    bool isValid() const { return m_fd >= 0; }
    // Signals the owner; false when no owner listens.
    bool set();
    // Owner only: true when set at least once since the last take.
    bool take();

private:
    std::string m_path;
    bool m_owner;
    int m_fd = -1;
};

}  // namespace Platform
