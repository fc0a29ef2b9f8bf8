#include "JobQueue.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace KX {

JobQueue::JobQueue(uint32_t capacity)
    : m_capacity(std::max<uint32_t>(capacity, 1)),
      m_slots(m_capacity),
      m_free(int32_t(m_capacity), int32_t(m_capacity)),
      m_filled(0, int32_t(m_capacity)) {}

JobQueue::~JobQueue() {
    WriteJob dropped;
    while (pop(dropped, 0)) dropped = WriteJob();
}

void JobQueue::store(WriteJob&& job) {
    {
        std::lock_guard lock(m_lock);
        m_slots[m_writeIndex] = std::move(job);
        m_writeIndex = (m_writeIndex + 1) % m_capacity;
    }
    const uint32_t count = ++m_count;
    m_filled.release();
    // Seen after the count went up; a waiter sets what it wants before it
    // looks at the count, so one of the two sees the other.
    const uint32_t wanted = m_countWanted.load();
    if (wanted != 0 && count >= wanted) {
        std::lock_guard lock(m_countLock);
        m_countReached.notify_one();
    }
}

void JobQueue::take(WriteJob& job) {
    {
        std::lock_guard lock(m_lock);
        job = std::move(m_slots[m_readIndex]);
        m_slots[m_readIndex] = WriteJob();
        m_readIndex = (m_readIndex + 1) % m_capacity;
    }
    --m_count;
    m_free.release();
}

void JobQueue::push(WriteJob&& job) {
    m_free.wait();
    store(std::move(job));
}

bool JobQueue::tryPush(WriteJob& job) {
    if (!m_free.wait(tryPushTimeoutMs)) return false;
    store(std::move(job));
    return true;
}

bool JobQueue::pop(WriteJob& job, uint32_t timeoutMs) {
    if (!m_filled.wait(int32_t(std::min<uint32_t>(timeoutMs, INT32_MAX)))) return false;
    take(job);
    return true;
}

void JobQueue::waitPop(WriteJob& job) {
    m_filled.wait();
    take(job);
}

bool JobQueue::waitForCount(uint32_t count, uint32_t timeoutMs) {
    std::unique_lock lock(m_countLock);
    m_countWanted = std::max<uint32_t>(count, 1);
    const bool reached = m_countReached.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                 [&] { return m_count.load() >= count; });
    m_countWanted = 0;
    return reached;
}

void JobQueue::limitCapacity() {
    const uint32_t usable = std::min(m_capacity, limitedCapacity);
    const uint32_t target = m_capacity - usable;
    std::lock_guard lock(m_lock);
    // The queue is empty, so the free-slot count is at least what is withheld
    // extra and these waits return at once.
    for (; m_withheld < target; ++m_withheld) m_free.wait();
    for (; m_withheld > target; --m_withheld) m_free.release();
}

}  // namespace KX
