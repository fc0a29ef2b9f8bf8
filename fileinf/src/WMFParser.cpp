#include "fileinf/WMFParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Bytes.h"

namespace FileInf {

using Utils::DataView;

namespace {

// Enhanced metafile: an 88-byte header record (type 1) with the bounds at
// 8..23, " EMF" at 40 and the file size at 48. Placeable metafile: the key
// D7 CD C6 9A, the box at 6..13, units per inch at 14, then the 18-byte
// metafile header whose size in 16-bit words is at 6.
constexpr uint8_t enhancedSignature[4] = {0x20, 0x45, 0x4D, 0x46};
constexpr uint8_t placeableKey[4] = {0xD7, 0xCD, 0xC6, 0x9A};
constexpr uint32_t placeableHeaderSize = 22;

// |to - from| - 1 without overflow; a negative or oversized result is cut to
// the range of a picture size.
int32_t boundsExtent(int32_t from, int32_t to) {
    const int64_t extent = std::llabs(int64_t(to) - int64_t(from)) - 1;
    return int32_t(std::clamp<int64_t>(extent, 0, INT32_MAX));
}

int32_t placeableExtent(int16_t from, int16_t to, uint16_t unitsPerInch) {
    return int32_t(std::floor(std::abs(int32_t(to) - int32_t(from)) * 96.0 / unitsPerInch + 0.5));
}

}  // namespace

WMFParser::WMFParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

void WMFParser::reset() {
    m_width = 0;
    m_height = 0;
}

int WMFParser::doParse() {
    return DataView::fetchExact(*this, 1, 0)[0] == 1 ? parseEnhanced() : parsePlaceable();
}

int WMFParser::parseEnhanced() {
    const uint8_t* header = DataView::fetchExact(*this, 88, 0);
    if (std::memcmp(header + 40, enhancedSignature, 4) != 0) return prNotThisFormat;
    const auto s32 = [header](uint32_t at) { return int32_t(Bytes::le32(header + at)); };
    m_width = boundsExtent(s32(8), s32(16));
    m_height = boundsExtent(s32(12), s32(20));
    m_endOffset = Bytes::le32(header + 48);
    m_fileType = ftEMF;
    return prEndFound;
}

int WMFParser::parsePlaceable() {
    if (std::memcmp(DataView::fetchExact(*this, 4, 0), placeableKey, 4) != 0) return prNotThisFormat;
    const uint8_t* header = DataView::fetchExact(*this, placeableHeaderSize, 0);
    const auto s16 = [header](uint32_t at) { return int16_t(Bytes::le16(header + at)); };
    if (const uint16_t unitsPerInch = Bytes::le16(header + 14)) {
        m_width = placeableExtent(s16(6), s16(10), unitsPerInch);
        m_height = placeableExtent(s16(8), s16(12), unitsPerInch);
    }
    const uint8_t* metafile = DataView::fetchExact(*this, 18, placeableHeaderSize);
    m_endOffset = uint32_t(placeableHeaderSize + 2 * Bytes::le32(metafile + 6));
    m_fileType = ftWMF;
    return prEndFound;
}

}  // namespace FileInf
