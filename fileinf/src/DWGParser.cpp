/*
 * Finds the end of a DWG drawing by the rules of the version code in its first six bytes. doParse
 * handles the versions with a masked header and AC1009 itself, and passes AC1012, AC1014 and
 * AC1015 to parseAC1012. That method takes the furthest section end, then extends it over a
 * preview image and a second header when they follow. Each extension starts from the m_endOffset
 * left by the step before, so the steps cannot change places. m_closedBySentinel is set only when
 * the second header's closing sentinel was found.
 */
#include "fileinf/DWGParser.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Bytes.h"
#include "fileinf/FindPattern.h"
#include "framework/LogEntry.h"

namespace FileInf {

using Bytes::le32;
using Utils::DataView;

namespace {

using Sentinel = std::array<uint8_t, 16>;
constexpr Sentinel previewStart = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                   0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
constexpr Sentinel previewEnd = {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7,
                                 0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4};
constexpr Sentinel secondHeaderStart = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                        0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};
constexpr Sentinel secondHeaderEnd = {0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40,
                                      0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55, 0xFE};
constexpr uint32_t maxSectionRecords = 16;

// A guarded read: false when the 16 bytes cannot be read or differ.
bool sentinelAt(DataView& view, uint64_t offset, const Sentinel& sentinel) {
    const uint8_t* bytes = DataView::fetch(view, 16, offset);
    return bytes && std::memcmp(bytes, sentinel.data(), 16) == 0;
}

// The published mask of the AC1018 file header: bits 16 to 23 of the
// successive states of a linear congruential sequence starting at 1.
uint8_t ac1018Mask(uint32_t index) {
    uint32_t state = 1;
    for (uint32_t i = 0; i <= index; ++i) state = state * 0x343FD + 0x269EC3;
    return uint8_t(state >> 16);
}

}  // namespace

DWGParser::DWGParser(DataView* view, uint64_t end) : Parser(view, 0, end) {}

DWGParser::~DWGParser() = default;

void DWGParser::reset() {
    m_version.clear();
    m_closedBySentinel = false;
}

int DWGParser::doParse() {
    const uint8_t* code = DataView::fetchExact(*this, 6, 0);
    // A code shorter than six characters ends at its first zero byte.
    m_version.assign(reinterpret_cast<const char*>(code), strnlen(reinterpret_cast<const char*>(code), 6));

    if (m_version == "AC1021") {
        // Its file header is error-coded and compressed: no size is read
        // without decoding it, and none is taken from its raw bytes.
        KX_LOG(Log::llDebug) << "No size read for version " << m_version;
        // The version is recognized, so the answer is a missing end rather than another format.
        return prNoEndMark;
    }
    // Releases 2010, 2013 and 2018 keep the 2004 file header.
    if (m_version == "AC1018" || m_version == "AC1024" || m_version == "AC1027" || m_version == "AC1032") {
        const uint8_t* block = DataView::fetchExact(*this, 236, 0);
        // The masked header starts with its identifier; without it the
        // address below is no structure's.
        static const char identifier[12] = {'A', 'c', 'F', 's', 's', 'F', 'c', 'A', 'J', 'M', 'B', 0};
        // The comparison covers the identifier's closing zero as well.
        for (uint32_t k = 0; k < sizeof identifier; ++k)
            if (uint8_t(block[128 + k] ^ ac1018Mask(k)) != uint8_t(identifier[k])) return prNotThisFormat;
        uint64_t address = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t k = 52 + i;
            // Unmasks the eight bytes one by one and joins them, lowest byte first. The mask index
            // counts from byte 128, where the masked part begins.
            address |= uint64_t(uint8_t(block[128 + k] ^ ac1018Mask(k))) << (8 * i);
        }
        KX_LOG(Log::llDebug) << "SecondHeader at 0x" << std::hex << address;
        m_endOffset = address + 108;
        return prEndFound;
    }
    if (m_version == "AC1015" || m_version == "AC1014" || m_version == "AC1012") return parseAC1012();
    if (m_version == "AC1009") {
        m_endOffset = uint64_t(le32(DataView::fetchExact(*this, 4, 36))) + 186;
        return prEndFound;
    }
    KX_LOG(Log::llDebug) << "Unhandled version '" << m_version << "'";
    return prNotThisFormat;
}

int DWGParser::parseAC1012() {
    // The fixed part is 25 bytes: the preview's offset is at 13 and the number of section records
    // at 21.
    const uint8_t* header = DataView::fetchExact(*this, 25, 0);
    const uint32_t preview = le32(header + 13);
    const uint32_t records = le32(header + 21);
    KX_LOG(Log::llDebug) << "SentinelOffset " << preview;
    if (std::memcmp(DataView::fetchExact(*this, 16, preview), previewStart.data(), 16) != 0) return prNotThisFormat;
    // Bounds the loop below, since the count comes straight from the file.
    if (records > maxSectionRecords) return prNotThisFormat;

    uint64_t end = 0;
    for (uint32_t i = 0; i < records; ++i) {
        // Nine bytes per record: a number, then a 32-bit offset and size. Record 2 starts at 25 +
        // 18 = 43.
        const uint8_t* record = DataView::fetchExact(*this, 9, 25 + 9 * i);
        const uint32_t offset = le32(record + 1);
        const uint32_t size = le32(record + 5);
        const uint32_t sectionEnd = offset + size;
        // Sections need not be in file order, so the furthest end counts, not the last one.
        end = std::max<uint64_t>(end, sectionEnd);
        KX_LOG(Log::llDebug) << "Index " << uint32_t(record[0]) << " Offset " << offset << " Size " << size
                             << " EOS " << sectionEnd;
        // Further records could only raise an end that already lies past the data.
        if (end > getSize()) break;
    }
    m_endOffset = end;

    if (preview >= end) {
        // The preview image lies after all sections.
        if (!sentinelAt(*this, preview, previewStart)) return prNoEndMark;
        const uint32_t imageSize = le32(DataView::fetchExact(*this, 4, uint64_t(preview) + 16));
        // The start sentinel takes 16 bytes and the size field 4. A preview at 1000 with 500 bytes
        // of image has its closing sentinel at 1520 and ends at 1536.
        m_endOffset = uint32_t(preview + imageSize + 20);
        if (!sentinelAt(*this, m_endOffset, previewEnd)) return prNoEndMark;
        m_endOffset += 16;
    }
    // The second header is optional; without it the end found so far stands.
    if (!sentinelAt(*this, m_endOffset, secondHeaderStart)) return prEndFound;
    const uint64_t last =
        Utils::findPattern(*this, secondHeaderEnd.data(), 16, m_endOffset, getSize());
    if (last != Utils::patternNotFound) {
        m_endOffset = last;
        m_closedBySentinel = true;
    }
    // Steps over the closing sentinel, or over just the opening one when no closing one was found.
    m_endOffset += 16;
    return prEndFound;
}

}  // namespace FileInf
