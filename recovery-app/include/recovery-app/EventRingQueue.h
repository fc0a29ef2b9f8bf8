#pragma once
// A fixed ring of event pointers (32 slots by default) between one producing
// worker thread and the UI thread. push() blocks the producer while the ring
// is full; the UI thread pops with time-out 0 and never blocks. An event
// belongs to the ring from its push until its pop, then to whoever popped it;
// events left in the ring when it is destroyed are deleted unseen.
#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/CriticalSection.h"
#include "framework/Semaphore.h"

namespace KXApp {

template <typename Event, uint32_t Capacity = 32>
class EventRingQueue {
public:
    static constexpr uint32_t capacity = Capacity;

    EventRingQueue() : m_freeSlots(capacity, capacity), m_filledSlots(0, capacity) {}
    EventRingQueue(const EventRingQueue&) = delete;
    EventRingQueue& operator=(const EventRingQueue&) = delete;
    // The buffer's pointers delete what is left unseen.
    ~EventRingQueue() = default;

    // Waits without limit for a free slot.
    void push(std::unique_ptr<Event> event) {
        m_freeSlots.wait();
        {
            std::lock_guard<CriticalSection> guard(m_lock);
            m_buffer[m_writeIndex] = std::move(event);
            m_writeIndex = (m_writeIndex + 1) % capacity;
            ++m_count;
        }
        m_filledSlots.release();
    }

    // The oldest event, or null when none arrived within the time-out (ms).
    std::unique_ptr<Event> pop(int32_t timeoutMs) {
        if (!m_filledSlots.wait(timeoutMs)) return nullptr;
        std::unique_ptr<Event> event;
        {
            std::lock_guard<CriticalSection> guard(m_lock);
            event = std::move(m_buffer[m_readIndex]);
            m_readIndex = (m_readIndex + 1) % capacity;
            --m_count;
        }
        m_freeSlots.release();
        return event;
    }

    // Events pushed and not yet popped; the producer may add more at once.
    uint32_t size() const {
        std::lock_guard<CriticalSection> guard(m_lock);
        return m_count;
    }

private:
    std::unique_ptr<Event> m_buffer[capacity];
    mutable CriticalSection m_lock;
    Semaphore m_freeSlots;
    Semaphore m_filledSlots;
    uint32_t m_readIndex = 0;
    uint32_t m_writeIndex = 0;
    uint32_t m_count = 0;
};

}  // namespace KXApp
