#pragma once
// Segment buffers of one cache, carved from 2 MiB chunks that are advised to use
// huge pages. A cache filling a large budget touches that much fresh memory, and
// one page fault per 4 KiB page cost more than the scan itself; with huge pages
// it is one fault per chunk. Buffers are 4096-byte aligned, so readers opened for
// direct I/O can read into them, and recycled, so a scan does not allocate and
// free a segment's buffer for every segment on two threads.
//
// Freed buffers are reused most recent first. Beyond the number to keep, a freed
// buffer's memory goes back to the system at once (its address stays for reuse).
// Every chunk is unmapped with the pool; buffers must not be used after it.
//
// No lock of its own: the cache uses it under its segments lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DeviceUtils {

class SegmentBufferPool {
public:
    static constexpr uint32_t alignment = 4096;
    static constexpr size_t chunkSize = size_t(2) << 20;

    SegmentBufferPool(uint32_t bufferSize, uint32_t maxKept);
    SegmentBufferPool(const SegmentBufferPool&) = delete;
    SegmentBufferPool& operator=(const SegmentBufferPool&) = delete;
    ~SegmentBufferPool();

    // A buffer of at least the buffer size, owned by the pool; throws
    // std::bad_alloc when no memory can be mapped.
    uint8_t* take();
    // Hands a buffer from take() back for reuse.
    void give(uint8_t* buffer);
    void setMaxKept(uint32_t maxKept);
    size_t getKeptCount() const { return m_warm.size(); }

    // Buffers of all pools whose memory is held now (in use or kept).
    static int64_t getLiveBufferCount();

private:
    void addChunk();
    void releaseMemory(uint8_t* buffer);

    size_t m_stride;
    uint32_t m_maxKept;
    std::vector<uint8_t*> m_warm;  // freed, memory still present
    std::vector<uint8_t*> m_cold;  // freed, memory given back
    std::vector<uint8_t*> m_chunks;
    size_t m_chunkLength;
    uint8_t* m_next = nullptr;  // the newest chunk's part not handed out yet
    uint8_t* m_end = nullptr;
    int64_t m_live = 0;
    static std::atomic<int64_t> s_live;
};

}  // namespace DeviceUtils
