#include "fileinf/FindPattern.h"

#include <algorithm>
#include <cstring>

#include "fileinf/DataView.h"

namespace Utils {

namespace {

constexpr uint64_t topBit = uint64_t(1) << 63;

// The granule-aligned chunk that holds one offset, read lazily.
class ChunkReader {
public:
    ChunkReader(DataView& view, uint64_t end) : m_view(view), m_end(end) {}

    // The byte at offset, or -1 when its chunk cannot be read (or is empty).
    int byteAt(uint64_t offset) {
        if (!ensure(offset)) return -1;
        return m_data[offset - m_start];
    }

    // Makes the chunk holding offset current; false when it cannot be read.
    bool ensure(uint64_t offset) {
        if (m_data && offset >= m_start && offset < m_start + m_length) return true;
        return load(offset);
    }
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
        if (!m_data) return false;
        m_start = granule;
        m_length = length;
        return true;
    }

    DataView& m_view;
    uint64_t m_end;
    const uint8_t* m_data = nullptr;
    uint64_t m_start = 0;
    uint64_t m_length = 0;
};

uint64_t searchChunked(DataView& view, const uint8_t* pattern, uint32_t patternLength,
                       uint64_t start, uint64_t end) {
    ChunkReader reader(view, end);
    if (start > end || end - start < patternLength) return patternNotFound;
    const uint64_t lastCandidate = end - patternLength;  // inclusive
    uint64_t p = start;
    while (p <= lastCandidate) {
        if (!reader.ensure(p)) return patternNotFound;
        // Skip to the next occurrence of the first byte inside this chunk.
        const uint64_t chunkEnd = reader.start() + reader.length();
        const uint64_t scanEnd = std::min(chunkEnd, lastCandidate + 1);
        const uint8_t* from = reader.data() + (p - reader.start());
        const void* hit = std::memchr(from, pattern[0], size_t(scanEnd - p));
        if (!hit) {
            p = scanEnd;
            continue;
        }
        p += uint64_t(static_cast<const uint8_t*>(hit) - from);
        if (p + patternLength <= chunkEnd) {
            if (std::memcmp(reader.data() + (p - reader.start()), pattern, patternLength) == 0) return p;
        } else {
            // The candidate runs into the next chunk: compare byte by byte.
            uint32_t i = 1;
            for (; i < patternLength; ++i) {
                const int byte = reader.byteAt(p + i);
                if (byte < 0) return patternNotFound;
                if (uint8_t(byte) != pattern[i]) break;
            }
            if (i == patternLength) return p;
        }
        ++p;
    }
    return patternNotFound;
}

}  // namespace

uint64_t findPattern(DataView& view, const uint8_t* pattern, uint32_t patternLength,
                     uint64_t start, uint64_t end) {
    end = std::min(end, view.getSize());
    if (start > end) return patternNotFound;
    if (patternLength == 0) return start;

    if (!(view.alignOffset(start) & topBit)) return searchChunked(view, pattern, patternLength, start, end);

    // A window whose begin is not aligned: the first granule boundary inside
    // the view is g. Test the positions before g with one read that reaches
    // the pattern's length past g, then go on chunk by chunk from g.
    const uint64_t g = view.alignOffset(start + view.getMaxDataLength());
    if (g <= start || g & topBit) return searchChunked(view, pattern, patternLength, start, end);
    const uint64_t headEnd = std::min(g + patternLength, end);
    const uint8_t* head = nullptr;
    if (headEnd > start && headEnd - start <= ~uint32_t(0))
        head = view.getData(start, uint32_t(headEnd - start));
    if (!head) {
        // The one long read was refused: a failed read must not read as "not
        // found", so search the same range chunk by chunk instead.
        return searchChunked(view, pattern, patternLength, start, end);
    }
    const uint64_t headLength = headEnd - start;
    for (uint64_t p = start; p < g && p - start + patternLength <= headLength; ++p) {
        if (std::memcmp(head + (p - start), pattern, patternLength) == 0) return p;
    }
    if (g >= end) return patternNotFound;
    return searchChunked(view, pattern, patternLength, g, end);
}

}  // namespace Utils
