/*
 * Hands out equal-sized buffers cut one after another from large mapped chunks. take() prefers a
 * warm buffer, then a cold one, then fresh chunk space; give() keeps a buffer warm up to the limit
 * and otherwise returns its pages and files it as cold. A buffer counts as live while in use or
 * warm, both in the pool and in the total shared by all pools.
 */
#include "SegmentBufferPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace DeviceUtils {

std::atomic<int64_t> SegmentBufferPool::s_live{0};

// The stride is rounded up to whole 4096-byte units: 5000 becomes 8192, and 0 becomes 4096. A
// stride above 2 MiB makes the chunk one stride long, so it holds a single buffer.
SegmentBufferPool::SegmentBufferPool(uint32_t bufferSize, uint32_t maxKept)
    : m_stride((std::max<size_t>(bufferSize, 1) + alignment - 1) / alignment * alignment),
      m_maxKept(maxKept),
      m_chunkLength(std::max(chunkSize, m_stride)) {}

SegmentBufferPool::~SegmentBufferPool() {
    for (uint8_t* chunk : m_chunks) ::munmap(chunk, m_chunkLength);
    s_live.fetch_sub(m_live, std::memory_order_relaxed);
}

void SegmentBufferPool::addChunk() {
    // Map one chunk more than needed and cut it to a chunk-aligned range, which
    // the kernel can back with one huge page.
    const size_t mapped = m_chunkLength + chunkSize;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (begin + chunkSize - 1) / chunkSize * chunkSize;
    // The unaligned head and the unused tail are unmapped at once, leaving exactly m_chunkLength
    // bytes for the destructor to unmap.
    if (aligned > begin) ::munmap(raw, aligned - begin);
    const uintptr_t tail = aligned + m_chunkLength;
    if (begin + mapped > tail) ::munmap(reinterpret_cast<void*>(tail), begin + mapped - tail);
    auto* chunk = reinterpret_cast<uint8_t*>(aligned);
    // Only a hint: without huge pages the chunk works with small ones.
    ::madvise(chunk, m_chunkLength, MADV_HUGEPAGE);
    m_chunks.push_back(chunk);
    m_next = chunk;
    m_end = chunk + m_chunkLength;
}

uint8_t* SegmentBufferPool::take() {
    uint8_t* buffer;
    // Warm buffers were never taken off the live count, so this path leaves it alone.
    if (!m_warm.empty()) {
        buffer = m_warm.back();
        m_warm.pop_back();
        return buffer;
    }
    if (!m_cold.empty()) {
        buffer = m_cold.back();
        m_cold.pop_back();
    } else {
        // A remainder shorter than one stride is not handed out.
        if (m_chunks.empty() || size_t(m_end - m_next) < m_stride) {
            // Reserving first means push_back cannot throw after the mapping exists, which would
            // leak the chunk.
            m_chunks.reserve(m_chunks.size() + 1);
            addChunk();
        }
        buffer = m_next;
        m_next += m_stride;
    }
    ++m_live;
    s_live.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

void SegmentBufferPool::give(uint8_t* buffer) {
    if (!buffer) return;
    if (m_warm.size() < m_maxKept)
        m_warm.push_back(buffer);
    else
        releaseMemory(buffer);
}

void SegmentBufferPool::setMaxKept(uint32_t maxKept) {
    m_maxKept = maxKept;
    // Lowering the limit releases the surplus now; raising it only affects later calls to give().
    while (m_warm.size() > m_maxKept) {
        uint8_t* buffer = m_warm.back();
        m_warm.pop_back();
        releaseMemory(buffer);
    }
}

void SegmentBufferPool::releaseMemory(uint8_t* buffer) {
    ::madvise(buffer, m_stride, MADV_DONTNEED);
    m_cold.push_back(buffer);
    --m_live;
    s_live.fetch_sub(1, std::memory_order_relaxed);
}

int64_t SegmentBufferPool::getLiveBufferCount() { return s_live.load(std::memory_order_relaxed); }

}  // namespace DeviceUtils
