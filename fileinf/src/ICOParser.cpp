#include "fileinf/ICOParser.h"

#include <algorithm>

#include "Bytes.h"

namespace FileInf {

using Utils::DataView;

namespace {

// A 6-byte header (reserved 0, type 1 icon or 2 cursor, image count), then a
// 16-byte entry per image: width and height at 0 and 1 (0 meaning 256), a
// reserved byte at 3 (0 or 0xFF), data size at 8 and data offset at 12.
constexpr uint32_t headerSize = 6;
constexpr uint32_t entrySize = 16;

uint32_t pixels(uint8_t stored) { return stored == 0 ? 256 : stored; }

}  // namespace

ICOParser::ICOParser(Utils::DataView* view, uint64_t begin, uint64_t end) : Parser(view, begin, end) {}

void ICOParser::reset() {
    m_width = 0;
    m_height = 0;
}

int ICOParser::doParse() {
    const uint8_t* header = DataView::fetchExact(*this, headerSize, 0);
    if (Bytes::le16(header) != 0) return prNotThisFormat;
    switch (Bytes::le16(header + 2)) {
    case 1: m_fileType = ftICO; break;
    case 2: m_fileType = ftCUR; break;
    default: return prNotThisFormat;
    }
    const uint32_t images = Bytes::le16(header + 4);
    const uint32_t firstImage = headerSize + entrySize * images;
    for (uint32_t i = 0; i < images; ++i) {
        const uint8_t* entry = DataView::fetch(*this, entrySize, headerSize + uint64_t(entrySize) * i);
        if (entry == nullptr) return prNotThisFormat;
        if (entry[3] != 0 && entry[3] != 0xFF) return prNotThisFormat;
        const uint32_t size = Bytes::le32(entry + 8);
        const uint32_t offset = Bytes::le32(entry + 12);
        if (offset < firstImage) return prNotThisFormat;
        const uint32_t end = offset + size;  // 32-bit, as the directory states it
        if (end > m_endOffset) m_endOffset = end;
        m_width = std::max(m_width, pixels(entry[0]));
        m_height = std::max(m_height, pixels(entry[1]));
    }
    return prEndFound;
}

}  // namespace FileInf
