#include "SegmentBufferPool.h"

#include <new>

namespace DeviceUtils {

std::atomic<int64_t> SegmentBufferPool::s_live{0};

SegmentBufferPool::SegmentBufferPool(uint32_t bufferSize, uint32_t maxKept)
    : m_bufferSize(bufferSize), m_maxKept(maxKept) {}

SegmentBufferPool::~SegmentBufferPool() {
    while (!m_kept.empty()) {
        release(std::move(m_kept.back()));
        m_kept.pop_back();
    }
}

SegmentBuffer SegmentBufferPool::take() {
    if (!m_kept.empty()) {
        SegmentBuffer buffer = std::move(m_kept.back());
        m_kept.pop_back();
        return buffer;
    }
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t size = (size_t(m_bufferSize) + alignment - 1) / alignment * alignment;
    void* p = std::aligned_alloc(alignment, size == 0 ? alignment : size);
    if (!p) throw std::bad_alloc();
    s_live.fetch_add(1, std::memory_order_relaxed);
    return SegmentBuffer(static_cast<uint8_t*>(p));
}

void SegmentBufferPool::give(SegmentBuffer buffer) {
    if (!buffer) return;
    if (m_kept.size() < m_maxKept)
        m_kept.push_back(std::move(buffer));
    else
        release(std::move(buffer));
}

void SegmentBufferPool::setMaxKept(uint32_t maxKept) {
    m_maxKept = maxKept;
    while (m_kept.size() > m_maxKept) {
        release(std::move(m_kept.back()));
        m_kept.pop_back();
    }
}

void SegmentBufferPool::release(SegmentBuffer buffer) {
    if (!buffer) return;
    buffer.reset();
    s_live.fetch_sub(1, std::memory_order_relaxed);
}

int64_t SegmentBufferPool::getLiveBufferCount() { return s_live.load(std::memory_order_relaxed); }

}  // namespace DeviceUtils
