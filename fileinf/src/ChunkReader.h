#pragma once
// Reads a view in its granule-aligned chunks, one at a time, for scans that
// walk forward through it (pattern search, JPEG scan data). A window whose
// begin is not aligned gets chunks from the offset asked for up to the next
// granule boundary, so no read crosses one.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fileinf/DataView.h"

namespace Utils {

// The chunk that holds one offset, read lazily; reads stop at `end`.
class ChunkReader {
public:
    // Set in alignOffset results of a window whose begin is not aligned.
    static constexpr uint64_t topBit = uint64_t(1) << 63;

    ChunkReader(DataView& view, uint64_t end) : m_view(view), m_end(end) {}

    // The byte at offset, or -1 when its chunk cannot be read (or is empty);
    // unreadable() then tells which.
    int byteAt(uint64_t offset) {
        if (!ensure(offset)) return -1;
        return m_data[offset - m_start];
    }

    // Makes the chunk holding offset current; false when it cannot be read.
    bool ensure(uint64_t offset) {
        if (m_data && offset >= m_start && offset < m_start + m_length) return true;
        return load(offset);
    }
    // The first offset in [from, to) that holds `byte`, or `to` when none does
    // or a chunk cannot be read (to at most the reader's end). After a hit its
    // chunk is the current one.
    uint64_t find(uint8_t byte, uint64_t from, uint64_t to) {
        while (from < to) {
            if (!ensure(from)) return to;
            const uint64_t stop = std::min(m_start + m_length, to);
            const uint8_t* at = m_data + (from - m_start);
            if (const void* hit = std::memchr(at, byte, size_t(stop - from)))
                return from + uint64_t(static_cast<const uint8_t*>(hit) - at);
            from = stop;
        }
        return to;
    }
    // The last offset asked for whose chunk could not be read; `end` when
    // every chunk asked for was read.
    uint64_t unreadable() const { return m_unreadable; }
    const uint8_t* data() const { return m_data; }
    uint64_t start() const { return m_start; }
    uint64_t length() const { return m_length; }

private:
    bool load(uint64_t offset) {
        m_data = nullptr;
        if (offset >= m_end) return false;
        const uint64_t maxLength = m_view.getMaxDataLength();
        uint64_t granule = m_view.alignOffset(offset);
        uint64_t length;
        if (granule > offset) {
            // The granule starts before the window (its begin is not aligned):
            // read from the offset itself up to the next granule boundary.
            granule = offset;
            length = std::min(maxLength, m_end - offset);
            const uint64_t next = m_view.alignOffset(offset + maxLength);
            if (next > offset && !(next & topBit)) length = std::min(length, next - offset);
        } else {
            length = std::min(maxLength, m_end - granule);
        }
        if (length == 0 || offset >= granule + length) return false;
        m_data = m_view.getData(granule, uint32_t(length));
        if (!m_data) {
            m_unreadable = offset;
            return false;
        }
        m_start = granule;
        m_length = length;
        return true;
    }

    DataView& m_view;
    uint64_t m_end;
    const uint8_t* m_data = nullptr;
    uint64_t m_start = 0;
    uint64_t m_length = 0;
    uint64_t m_unreadable = m_end;
};

}  // namespace Utils
