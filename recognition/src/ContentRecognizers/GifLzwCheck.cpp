#include "ContentRecognizers/GifLzwCheck.h"

namespace ContentRecognition {

namespace {
constexpr uint32_t maxCodeSize = 12;
constexpr uint32_t tableSize = 1u << maxCodeSize;
}  // namespace

GifLzwCheck::GifLzwCheck(uint8_t minimumCodeSize, uint64_t pixels)
    : m_minimum(minimumCodeSize), m_clear(4), m_limit(pixels) {
    // Sizes above 8 name no GIF (a shift by such a size read from damaged
    // bytes would not even be defined); some encoders write 1 for two colours.
    if (minimumCodeSize < 1 || minimumCodeSize > 8) {
        m_broken = true;
        m_minimum = 2;
    } else {
        m_clear = 1u << minimumCodeSize;
    }
    m_next = m_clear + 2;
    m_size = m_minimum + 1;
    for (uint32_t i = 0; i < m_clear; ++i) m_lengths[i] = 1;
}

bool GifLzwCheck::take(const uint8_t* data, uint32_t length) {
    // A sub-block after the one that holds the end-of-information code is
    // no encoder's (the rest of that one may be padding).
    if (m_ended && length) m_broken = true;
    for (uint32_t i = 0; i < length && !m_broken && !m_ended; ++i) {
        m_bits |= uint32_t(data[i]) << m_bitCount;
        m_bitCount += 8;
        while (m_bitCount >= m_size && !m_broken && !m_ended) {
            const uint32_t value = m_bits & ((1u << m_size) - 1);
            m_bits >>= m_size;
            m_bitCount -= m_size;
            if (!code(value)) m_broken = true;
        }
    }
    return !m_broken;
}

bool GifLzwCheck::code(uint32_t value) {
    if (value == m_clear) {
        m_next = m_clear + 2;
        m_size = m_minimum + 1;
        m_previous = -1;
        return true;
    }
    if (value == m_clear + 1) {
        m_ended = true;
        return true;
    }
    uint32_t length;
    if (m_previous < 0) {
        if (value >= m_clear) return false;
        length = 1;
    } else {
        if (value < m_next && (value < m_clear || value > m_clear + 1))
            length = m_lengths[value];
        else if (value == m_next && m_next < tableSize)
            length = m_lengths[uint32_t(m_previous)] + 1;
        else
            return false;
        if (m_next < tableSize) {
            m_lengths[m_next] = m_lengths[uint32_t(m_previous)] + 1;
            ++m_next;
            if (m_next == (1u << m_size) && m_size < maxCodeSize) ++m_size;
        }
    }
    m_pixels += length;
    m_previous = int32_t(value);
    return m_pixels <= m_limit;
}

bool GifLzwCheck::holds() const { return !m_broken && m_pixels == m_limit; }

}  // namespace ContentRecognition
