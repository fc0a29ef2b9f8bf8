#include "fileinf/FindPattern.h"

#include <algorithm>
#include <cstring>

#include "ChunkReader.h"
#include "fileinf/DataView.h"

namespace Utils {

namespace {

uint64_t searchChunked(DataView& view, const uint8_t* pattern, uint32_t patternLength,
                       uint64_t start, uint64_t end) {
    ChunkReader reader(view, end);
    if (start > end || end - start < patternLength) return patternNotFound;
    const uint64_t lastCandidate = end - patternLength;  // inclusive
    uint64_t p = start;
    while (p <= lastCandidate) {
        // The next occurrence of the first byte.
        p = reader.find(pattern[0], p, lastCandidate + 1);
        if (p > lastCandidate) return patternNotFound;
        const uint64_t chunkEnd = reader.start() + reader.length();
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

    if (!(view.alignOffset(start) & ChunkReader::topBit)) return searchChunked(view, pattern, patternLength, start, end);

    // A window whose begin is not aligned: the first granule boundary inside
    // the view is g. Test the positions before g with one read that reaches
    // the pattern's length past g, then go on chunk by chunk from g.
    const uint64_t g = view.alignOffset(start + view.getMaxDataLength());
    if (g <= start || g & ChunkReader::topBit) return searchChunked(view, pattern, patternLength, start, end);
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
