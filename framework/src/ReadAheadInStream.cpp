/*
 * Unread bytes lie from m_start up to m_end in the buffer, and equal marks mean it is empty. Both
 * read() and skip() use these bytes up before touching the source, which keeps the order.
 */
#include "ReadAheadInStream.h"

#include <algorithm>
#include <cstring>

namespace Utils {

namespace {
constexpr uint32_t kPiece = 64 * 1024;
}  // namespace

ReadAheadInStream::ReadAheadInStream(SequentialInStream& source) : m_source(source), m_buffer(kPiece) {}

bool ReadAheadInStream::hasMoreData() { return m_start < m_end || m_source.hasMoreData(); }

bool ReadAheadInStream::refill() {
    m_start = 0;
    m_end = m_source.read(m_buffer.data(), kPiece);
    return m_end > 0;
}

uint32_t ReadAheadInStream::read(void* buffer, uint32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        if (m_start == m_end) {
            // Large requests go straight through; small ones are buffered.
            if (count - done >= kPiece) {
                // Reached only with an empty buffer. With 10 bytes buffered, a read of 100000
                // copies those 10 first, then asks the source for 99990 directly.
                const uint32_t n = m_source.read(out + done, count - done);
                if (n == 0) break;
                done += n;
                continue;
            }
            if (!refill()) break;
        }
        const uint32_t n = std::min(count - done, m_end - m_start);
        std::memcpy(out + done, m_buffer.data() + m_start, n);
        m_start += n;
        done += n;
    }
    return done;
}

uint32_t ReadAheadInStream::skip(uint32_t count) {
    // With 10 bytes buffered, skip(50) drops them and skips 40 in the source.
    const uint32_t buffered = std::min(count, m_end - m_start);
    m_start += buffered;
    return buffered + (count > buffered ? m_source.skip(count - buffered) : 0);
}

}  // namespace Utils
