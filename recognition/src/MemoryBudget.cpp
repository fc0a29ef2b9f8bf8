/*
 * Shares a fixed number of bytes among threads by handing out movable leases. A caller of acquire
 * takes a ticket and sleeps until it heads the queue and its bytes fit, or until stop is set.
 * Destroying or overwriting a lease gives its bytes back and wakes the waiters. A lease keeps a
 * plain pointer to its budget, so the budget must outlive it.
 */
#include "recognition/MemoryBudget.h"

#include <algorithm>
#include <chrono>

namespace ContentRecognition {

MemoryBudget::Lease::Lease(Lease&& other) noexcept : m_budget(other.m_budget), m_bytes(other.m_bytes) {
    // Emptying the source makes sure the bytes are returned once, not by both leases.
    other.m_budget = nullptr;
    other.m_bytes = 0;
}

MemoryBudget::Lease& MemoryBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // Returns the bytes this lease already holds, which overwriting the members would lose for
        // good.
        release();
        m_budget = other.m_budget;
        m_bytes = other.m_bytes;
        other.m_budget = nullptr;
        other.m_bytes = 0;
    }
    return *this;
}

MemoryBudget::Lease::~Lease() { release(); }

void MemoryBudget::Lease::release() {
    if (m_budget != nullptr) m_budget->release(m_bytes);
    m_budget = nullptr;
    m_bytes = 0;
}

MemoryBudget::MemoryBudget(uint64_t total) : m_total(total) {}

MemoryBudget::Lease MemoryBudget::acquire(uint64_t bytes, const std::atomic<bool>& stop) {
    // A refused size gets an empty lease at once and never enters the queue.
    if (!fits(bytes)) return {};
    std::unique_lock lock(m_lock);
    const uint64_t ticket = m_nextTicket++;
    m_waiting.push_back(ticket);
    for (;;) {
        // Only the front ticket may take bytes, so small requests can't starve a large one. With a
        // total of 100 and 60 held, a front request for 50 waits, and a request for 20 behind it
        // waits too.
        if (m_waiting.front() == ticket && m_held + bytes <= m_total) {
            m_waiting.pop_front();
            m_held += bytes;
            lock.unlock();
            // The next waiter may fit beside this lease.
            m_changed.notify_all();
            return Lease(this, bytes);
        }
        // Tested after the grant, so a request that can be met now succeeds even when stop is set.
        if (stop.load()) {
            // A ticket left behind would reach the front and block everyone after it.
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), ticket));
            lock.unlock();
            m_changed.notify_all();
            return {};
        }
        // Whoever sets `stop` does not know this budget: it is looked at
        // between waits.
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

uint64_t MemoryBudget::getHeld() const {
    std::lock_guard lock(m_lock);
    return m_held;
}

size_t MemoryBudget::getWaiting() const {
    std::lock_guard lock(m_lock);
    return m_waiting.size();
}

void MemoryBudget::release(uint64_t bytes) {
    {
        // The inner scope drops the lock before the notify, so woken threads can take it at once.
        std::lock_guard lock(m_lock);
        m_held -= bytes;
    }
    m_changed.notify_all();
}

MemoryBudget& MemoryBudget::ofProofs() {
    // One budget for the whole process, built on first use: 384 shifted by 20 is 402653184 bytes.
    static MemoryBudget budget(uint64_t(384) << 20);
    return budget;
}

}  // namespace ContentRecognition
