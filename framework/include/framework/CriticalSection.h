#pragma once
// A re-entrant lock: the thread that holds it may lock it again and must unlock it
// as often. Any thread may use it. It has lock()/unlock(), so std::lock_guard and
// std::unique_lock work with it for scoped locking.
//
// The lock must not be destroyed while a thread holds it or waits for it.
#include <cstdint>
#include <memory>

class CriticalSection {
public:
    CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection();

    void lock();
    void unlock();

    // Takes the lock when it becomes free within timeoutMs milliseconds, measured
    // on the monotonic clock (a change of the wall clock does not move the
    // deadline). A timeout of 0 or less still waits about 1 ms before giving up.
    // True at once when the lock is free or already held by the calling thread.
    bool tryLock(int32_t timeoutMs);

    // std::lock_guard / std::unique_lock support.
    bool try_lock() { return tryLock(0); }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
