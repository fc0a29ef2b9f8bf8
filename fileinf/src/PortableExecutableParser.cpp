/*
 * Recognises an executable image by its two signatures and the executable flag, then derives its
 * end from the section table. The end is the furthest byte that a section's raw data reaches, so
 * data appended behind the sections is not counted. The results are stored only after every
 * section header was read, because a failed fetchExact leaves doParse early.
 */
#include "fileinf/PortableExecutableParser.h"

#include <algorithm>
#include <cstring>

#include "Bytes.h"

namespace FileInf {

using Bytes::le16;
using Bytes::le32;
using Utils::DataView;

namespace {

constexpr uint16_t executableImage = 0x0002;
constexpr uint16_t dll = 0x2000;
constexpr uint32_t sectionSize = 40;

}  // namespace

PortableExecutableParser::PortableExecutableParser(DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

PortableExecutableParser::~PortableExecutableParser() = default;

void PortableExecutableParser::reset() {}

int PortableExecutableParser::doParse() {
    const uint8_t* dos = DataView::fetchExact(*this, 64, 0);
    if (dos[0] != 'M' || dos[1] != 'Z') return prNotThisFormat;
    const uint32_t peOffset = le32(dos + 0x3C);
    if (std::memcmp(DataView::fetchExact(*this, 4, peOffset), "PE\0\0", 4) != 0) return prNotThisFormat;
    const uint8_t* coff = DataView::fetchExact(*this, 20, uint32_t(peOffset + 4));
    const uint32_t sections = le16(coff + 2);
    const uint32_t optionalHeaderSize = le16(coff + 16);
    const uint16_t characteristics = le16(coff + 18);
    if (!(characteristics & executableImage)) return prNotThisFormat;

    // The table follows the 4-byte signature, the 20-byte header and the optional header: 0x80 +
    // 24 + 0xE0 gives 0x178.
    uint32_t sectionOffset = peOffset + 24 + optionalHeaderSize;
    uint64_t end = 0;
    for (uint32_t i = 0; i < sections; ++i, sectionOffset += sectionSize) {
        const uint8_t* section = DataView::fetchExact(*this, sectionSize, sectionOffset);
        const uint32_t rawSize = le32(section + 16);
        const uint32_t rawPointer = le32(section + 20);
        // A zero pointer marks a section without data in the file.
        if (rawPointer != 0) end = std::max<uint64_t>(end, uint32_t(rawPointer + rawSize));
    }
    m_fileType = characteristics & dll ? ftDLL : ftEXE;
    m_endOffset = end;
    return prEndFound;
}

}  // namespace FileInf
