#include "framework/CriticalSection.h"

#include <pthread.h>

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
    // Even a zero timeout gives the holder about one more millisecond. (ThreadSanitizer
    // of GCC 12 does not see clocklock and reports the later unlock; that is its gap.)
    const timespec deadline = Platform::monotonicDeadline(timeoutMs < 1 ? 1 : timeoutMs);
    return pthread_mutex_clocklock(&m_impl->mutex, CLOCK_MONOTONIC, &deadline) == 0;
}
