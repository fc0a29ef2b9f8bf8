#pragma once
// A command data buffer: page-aligned, whole pages, zeroed when allocated.
// Commands rely on fresh buffers reading as zeros (a drive that transfers
// nothing leaves zeros, never stale bytes), and SG_IO with direct I/O wants
// page alignment. An allocation failure throws std::bad_alloc; a buffer never
// holds a size without memory.
//
// Owned by one command object; not thread-safe.
#include <cstddef>
#include <cstdint>

namespace DevOp {

class PageBuffer {
public:
    static constexpr size_t kPageSize = 4096;

    PageBuffer() = default;
    explicit PageBuffer(size_t size);
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    ~PageBuffer();

    // New size in bytes. The first min(old, new) bytes are kept, the rest of the
    // new buffer is zero; 0 releases the memory. On bad_alloc the buffer is unchanged.
    void resize(size_t size);
    void release();

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace DevOp
