/*
 * Passes responses between threads through a fixed ring, in the order they were stored. m_free
 * counts empty slots and m_filled full ones, so push() blocks on a full ring and take() on an
 * empty one.
 */
#include "imaging/ResponseRing.h"

#include <mutex>

namespace Image {

ResponseRing::ResponseRing() = default;
ResponseRing::~ResponseRing() = default;

void ResponseRing::push(std::unique_ptr<ImageResponse> response) {
    // Waiting comes before locking: a producer waiting with m_lock held would keep takeSlot() from
    // emptying a slot.
    m_free.wait();
    {
        std::lock_guard<CriticalSection> guard(m_lock);
        m_slots[m_write] = std::move(response);
        m_write = (m_write + 1) % kSlots;
    }
    m_filled.release();
}

// The caller must first have taken one count from m_filled, which stands for the filled slot at
// m_read.
std::unique_ptr<ImageResponse> ResponseRing::takeSlot() {
    std::unique_ptr<ImageResponse> response;
    {
        std::lock_guard<CriticalSection> guard(m_lock);
        response = std::move(m_slots[m_read]);
        m_read = (m_read + 1) % kSlots;
    }
    m_free.release();
    return response;
}

std::unique_ptr<ImageResponse> ResponseRing::tryTake() {
    if (!m_filled.wait(0)) return nullptr;
    return takeSlot();
}

std::unique_ptr<ImageResponse> ResponseRing::take() {
    m_filled.wait();
    return takeSlot();
}

}  // namespace Image
