/*
 * Holds reads back until a test lets them through. A read first records its arrival, then waits
 * for a permit while the gate is closed, and then goes to the inner reader. The lock guards the
 * arrivals, the open flag and the waiter count, and is not held during a wait or an inner read.
 */
#include "enginetesting/GatedBlockReader.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace EngineTesting {

GatedBlockReader::GatedBlockReader(Utils::BlockReader& inner) : m_inner(inner) {}

GatedBlockReader::~GatedBlockReader() { open(); }

ResultCode GatedBlockReader::read(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    bool mustWait;
    {
        std::lock_guard lock(m_lock);
        m_arrivals.push_back(firstBlock);
        // Deciding to wait and being counted happen under one lock, so opening the gate cannot
        // miss a reader that saw it closed.
        mustWait = !m_open;
        if (mustWait) ++m_waiting;
    }
    if (mustWait) {
        m_permits.wait();
        std::lock_guard lock(m_lock);
        --m_waiting;
    }
    return m_inner.read(firstBlock, blockCount, buffer);
}

void GatedBlockReader::allow(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) m_permits.release();
}

void GatedBlockReader::open() {
    std::lock_guard lock(m_lock);
    if (m_open) return;
    m_open = true;
    // A waiter that already has a permit may still be counted here; the surplus permit does no
    // harm, as reads no longer wait once the gate is open.
    for (uint32_t i = 0; i < m_waiting; ++i) m_permits.release();
}

bool GatedBlockReader::waitForArrivals(size_t count, int32_t timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard lock(m_lock);
            // Counts arrivals since construction, not since this call, and is checked before the
            // deadline, so a timeout of 0 still tests once.
            if (m_arrivals.size() >= count) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<uint64_t> GatedBlockReader::getArrivals() const {
    std::lock_guard lock(m_lock);
    return m_arrivals;
}

}  // namespace EngineTesting
