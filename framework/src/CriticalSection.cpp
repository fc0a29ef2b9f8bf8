#include "framework/CriticalSection.h"

#include <pthread.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/Clock.h"

struct CriticalSection::Impl {
    pthread_mutex_t mutex;
};

CriticalSection::CriticalSection() : m_impl(std::make_unique<Impl>()) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_impl->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&m_impl->mutex); }

void CriticalSection::lock() { pthread_mutex_lock(&m_impl->mutex); }

void CriticalSection::unlock() { pthread_mutex_unlock(&m_impl->mutex); }

bool CriticalSection::tryLock(int32_t timeoutMs) {
    if (pthread_mutex_trylock(&m_impl->mutex) == 0) return true;
    // Even a zero timeout gives the holder about one more millisecond.
    const int32_t waitMs = timeoutMs < 1 ? 1 : timeoutMs;
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer of GCC 12 does not intercept clocklock and would report the
    // later unlock as one by a wrong thread; it does intercept timedlock. Its
    // deadline is on the wall clock, which may be stepped, so it waits in short
    // slices and the monotonic clock decides when the time is up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const long sliceNs = static_cast<long>(std::min<int64_t>(left.count(), 10000000));
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += sliceNs;
        if (deadline.tv_nsec >= 1000000000L) deadline.tv_sec += 1, deadline.tv_nsec -= 1000000000L;
        const int rc = pthread_mutex_timedlock(&m_impl->mutex, &deadline);
        if (rc == 0) return true;
        if (rc != ETIMEDOUT) return false;
    }
#else
    const timespec deadline = Platform::monotonicDeadline(waitMs);
    return pthread_mutex_clocklock(&m_impl->mutex, CLOCK_MONOTONIC, &deadline) == 0;
#endif
}
