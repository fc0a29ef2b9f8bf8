#pragma once
// An unnamed counting semaphore with a maximum count. Any thread may wait on it
// and release it. Timed waits use the monotonic clock.
#include <cstdint>
#include <memory>

class Semaphore {
public:
    Semaphore(int32_t initialCount, int32_t maximumCount);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    ~Semaphore();

    // Waits until the count is above 0 and takes one. With a timeout in
    // milliseconds: false when the time ran out (or the wait failed); a negative
    // timeout waits without limit. wait() waits without limit.
    bool wait(int32_t timeoutMs);
    bool wait();

    // Adds one to the count and wakes a waiter. At the maximum count the count
    // stays and the result is false.
    bool release();

    int32_t getMaximumCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
