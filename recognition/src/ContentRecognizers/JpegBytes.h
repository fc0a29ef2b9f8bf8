#pragma once
// Small helpers shared by the JPEG recognizers.
#include <cstdint>

#include "fileinf/DataView.h"
#include "fileinf/JPEGParser.h"

namespace ContentRecognition::JpegBytes {

// Room past a type's maximum size that a bounded JPEG walk may still read, so
// that a slightly oversized file is sized (and then refused by the limits)
// rather than cut.
inline constexpr uint64_t parseMargin = 1 << 20;

inline uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

inline bool isAppMarker(uint8_t code) { return code >= 0xE0 && code <= 0xEF; }

inline uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The end of a bounded walk from offset 0: the view's size, but no more than
// the limit.
inline uint64_t boundedEnd(Utils::DataView& view, uint64_t limit) {
    const uint64_t size = view.getSize();
    return size < limit ? size : limit;
}

// Where a walk of `parser` over `view` that found no EOI was cut short, when
// that is why it ended: where its data ran out (a byte that could not be
// read, or the view's end inside the walk's range), or where it stopped on a
// broken structure after the view served unreadable blocks as zeros since
// `defectsBefore` (the zeros may be what broke it). 0 when the walk stopped on
// a broken structure of readable bytes or at its range's limit (a file larger
// than its type allows).
inline uint64_t cutShortEnd(const FileInf::JPEGParser& parser, Utils::DataView& view, uint64_t defectsBefore) {
    const uint64_t end = parser.getDataEnd();
    if (end != 0) return end < parser.getSize() || parser.getBegin() + parser.getSize() >= view.getSize() ? end : 0;
    return view.getDefectiveBlocksServed() != defectsBefore ? parser.getStopOffset() : 0;
}

}  // namespace ContentRecognition::JpegBytes
