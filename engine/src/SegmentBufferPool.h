#pragma once
// Segment buffers of one cache: 4096-byte aligned (so that readers opened for
// direct I/O can read into them) and recycled, so that a scan does not allocate
// and free a segment-sized block for every segment on two threads.
//
// No lock of its own: the cache uses it under its segments lock.
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/CacheSegment.h"

namespace DeviceUtils {

class SegmentBufferPool {
public:
    static constexpr uint32_t alignment = 4096;

    SegmentBufferPool(uint32_t bufferSize, uint32_t maxKept);
    SegmentBufferPool(const SegmentBufferPool&) = delete;
    SegmentBufferPool& operator=(const SegmentBufferPool&) = delete;
    ~SegmentBufferPool();

    // A buffer of at least the buffer size; throws std::bad_alloc.
    SegmentBuffer take();
    // Keeps the buffer for reuse, or frees it when enough are kept.
    void give(SegmentBuffer buffer);
    void setMaxKept(uint32_t maxKept);
    size_t getKeptCount() const { return m_kept.size(); }

    // Buffers of all pools that are allocated now (in use or kept).
    static int64_t getLiveBufferCount();

private:
    void release(SegmentBuffer buffer);

    uint32_t m_bufferSize;
    uint32_t m_maxKept;
    std::vector<SegmentBuffer> m_kept;
    static std::atomic<int64_t> s_live;
};

}  // namespace DeviceUtils
