#include "framework/Semaphore.h"

#include <pthread.h>

#include "platform/Clock.h"

// A count under a mutex with a condition variable on the monotonic clock; POSIX
// semaphores have no maximum count.
struct Semaphore::Impl {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int32_t count = 0;
    int32_t maximum = 0;
};

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount) : m_impl(std::make_unique<Impl>()) {
    pthread_mutex_init(&m_impl->mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_impl->cond, &attr);
    pthread_condattr_destroy(&attr);
    m_impl->maximum = maximumCount;
    m_impl->count = initialCount < 0 ? 0 : (initialCount > maximumCount ? maximumCount : initialCount);
}

Semaphore::~Semaphore() {
    pthread_cond_destroy(&m_impl->cond);
    pthread_mutex_destroy(&m_impl->mutex);
}

bool Semaphore::wait(int32_t timeoutMs) {
    const bool timed = timeoutMs >= 0;
    const timespec deadline = Platform::monotonicDeadline(timed ? timeoutMs : 0);
    pthread_mutex_lock(&m_impl->mutex);
    bool taken = true;
    while (m_impl->count == 0) {
        // A poll: a wait until a deadline already past still sleeps for the
        // timer's slack in the kernel, which a loop of polls multiplies.
        if (timeoutMs == 0) {
            taken = false;
            break;
        }
        const int rc = timed ? pthread_cond_timedwait(&m_impl->cond, &m_impl->mutex, &deadline)
                             : pthread_cond_wait(&m_impl->cond, &m_impl->mutex);
        if (rc != 0 && m_impl->count == 0) {
            taken = false;  // timed out, or the wait itself failed
            break;
        }
    }
    if (taken) --m_impl->count;
    pthread_mutex_unlock(&m_impl->mutex);
    return taken;
}

bool Semaphore::wait() { return wait(-1); }

bool Semaphore::release() {
    pthread_mutex_lock(&m_impl->mutex);
    const bool added = m_impl->count < m_impl->maximum;
    if (added) ++m_impl->count;
    pthread_mutex_unlock(&m_impl->mutex);
    if (added) pthread_cond_signal(&m_impl->cond);
    return added;
}

int32_t Semaphore::getMaximumCount() const { return m_impl->maximum; }
