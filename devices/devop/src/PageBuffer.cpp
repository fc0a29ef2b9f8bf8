/*
 * Owns zeroed memory made of whole, page-aligned pages. The buffer keeps the size the caller asked
 * for, while the allocation behind it is rounded up. Ownership moves with the object: a moved-from
 * buffer is left null with size 0, and release() puts this one in that same state.
 */
#include "devop/PageBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace DevOp {

namespace {

uint8_t* allocatePages(size_t size) {
    // Whole pages, as the page allocator of the other platform gave them.
    if (size > SIZE_MAX - PageBuffer::kPageSize) throw std::bad_alloc();
    // Rounds up to a multiple of the page size: with 4096-byte pages, 512 gives 4096 and 4097
    // gives 8192. The check above keeps the addition from wrapping.
    const size_t rounded = (size + PageBuffer::kPageSize - 1) / PageBuffer::kPageSize *
                           PageBuffer::kPageSize;
    void* p = nullptr;
    if (::posix_memalign(&p, PageBuffer::kPageSize, rounded) != 0 || !p) throw std::bad_alloc();
    std::memset(p, 0, rounded);
    return static_cast<uint8_t*>(p);
}

}  // namespace

PageBuffer::PageBuffer(size_t size) {
    if (size) {
        m_data = allocatePages(size);
        m_size = size;
    }
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

PageBuffer::~PageBuffer() { release(); }

void PageBuffer::resize(size_t size) {
    if (size == m_size) return;
    if (size == 0) {
        release();
        return;
    }
    // The new block is allocated before the old one is freed, so a throw leaves the buffer as it
    // was. Growth beyond the copied bytes reads as zeros.
    uint8_t* fresh = allocatePages(size);
    if (m_data) std::memcpy(fresh, m_data, m_size < size ? m_size : size);
    release();
    m_data = fresh;
    m_size = size;
}

void PageBuffer::release() {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

}  // namespace DevOp
