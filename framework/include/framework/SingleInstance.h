#pragma once
// Tells whether this process is the first of a named group, and lets later
// processes wake the first one.
//
// Two named objects in a folder private to the user (see Platform::NamedLock:
// $XDG_RUNTIME_DIR, else "kx-<uid>" in the temporary folder) carry it: a lock
// file "ZRSIM_" + cleaned identifier, held by the first instance for the
// guard's lifetime (the system drops it when that process
// dies, so a crashed first instance never blocks a new one), and a FIFO
// "ZRSIE_" + cleaned identifier that later instances signal. The cleaned
// identifier keeps only ASCII letters, digits and blanks.
//
// When the lock cannot be taken nor found held (no private folder, or it is not
// writable), a warning is logged and the process runs as the first instance:
// better two windows than none.
//
// Poll and notify are called from the main thread.
#include <memory>
#include <string>

namespace Platform {
class NamedLock;
class NamedEvent;
}  // namespace Platform

namespace Utils {

class SingleInstance {
public:
    explicit SingleInstance(const std::string& identifier);
    virtual ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Called by poll() on the first instance once a later one has signalled.
    virtual void signal() = 0;

    bool isFirstInstance() const { return m_firstInstance; }
    // On a later instance: wakes the first one. Nothing on the first.
    void notifyFirstInstance();
    // On the first instance: calls signal() once when one or more later
    // instances have notified since the last poll. Returns at once otherwise.
    void poll();

    static std::string cleanIdentifier(const std::string& identifier);
    static std::string mutexName(const std::string& identifier);
    static std::string eventName(const std::string& identifier);

private:
    std::unique_ptr<Platform::NamedLock> m_mutex;
    std::unique_ptr<Platform::NamedEvent> m_event;
    bool m_firstInstance = false;
};

}  // namespace Utils
