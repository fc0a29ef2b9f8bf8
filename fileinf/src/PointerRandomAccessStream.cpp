/*
 * Serves a caller's memory block of fixed size as a seekable stream. Reads, writes and seeks share
 * one position, and none of them moves it past m_size, so the remaining count cannot go below
 * zero. The block is neither copied nor freed here and must outlive the stream. Requests that
 * reach past the end are shortened, which shows only in the returned count.
 */
#include "fileinf/PointerRandomAccessStream.h"

#include <algorithm>
#include <cstring>

namespace Utils {

PointerRandomAccessStream::PointerRandomAccessStream(const void* data, uint32_t size)
    // The read-only constructor never writes through the pointer (write checks
    // the flag first), so dropping const here is safe.
    : m_data(static_cast<uint8_t*>(const_cast<void*>(data))), m_size(size), m_writable(false) {}

PointerRandomAccessStream::PointerRandomAccessStream(void* data, uint32_t size, bool writable)
    : m_data(static_cast<uint8_t*>(data)), m_size(size), m_writable(writable) {}

PointerRandomAccessStream::~PointerRandomAccessStream() = default;

bool PointerRandomAccessStream::hasMoreData() { return m_position < m_size; }

uint32_t PointerRandomAccessStream::read(void* buffer, uint32_t count) {
    if (m_position >= m_size) return 0;
    const uint32_t n = uint32_t(std::min<uint64_t>(count, m_size - m_position));
    // The test keeps memcpy from being handed a null pointer when nothing is to be copied.
    if (n) std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n;
}

uint32_t PointerRandomAccessStream::skip(uint32_t count) {
    // The seek clamps, so the difference is the distance really moved: at 8 of 10, skip(5) returns
    // 2.
    const uint64_t before = m_position;
    seek(int64_t(count), soCurrent);
    return uint32_t(m_position - before);
}

bool PointerRandomAccessStream::isWritable() { return m_writable; }

int64_t PointerRandomAccessStream::tell() { return int64_t(m_position); }

int64_t PointerRandomAccessStream::getSize() { return m_size; }

int64_t PointerRandomAccessStream::seek(int64_t offset, int32_t origin) {
    int64_t base;
    switch (origin) {
    case soBegin: base = 0; break;
    case soCurrent: base = int64_t(m_position); break;
    case soEnd: base = m_size; break;
    // An unknown origin leaves the position as it was.
    default: return -1;
    }
    // base is at most 2^32, so only a huge offset can overflow; clamp first.
    int64_t target;
    if (offset > int64_t(m_size)) target = m_size;
    else if (offset < -int64_t(m_size) - 1) target = 0;
    else target = base + offset;
    // With size 10, -3 from the end gives 7, while 4 from position 8 gives 12 and is cut to 10.
    m_position = uint64_t(std::clamp<int64_t>(target, 0, m_size));
    return int64_t(m_position);
}

bool PointerRandomAccessStream::setSize(uint64_t) { return false; }

Platform::WinError PointerRandomAccessStream::getLastError() { return 0; }

uint32_t PointerRandomAccessStream::write(const void* buffer, uint32_t count) {
    if (!m_writable || m_position >= m_size) return 0;
    const uint32_t n = uint32_t(std::min<uint64_t>(count, m_size - m_position));
    if (n) std::memcpy(m_data + m_position, buffer, n);
    m_position += n;
    return n;
}

}  // namespace Utils
