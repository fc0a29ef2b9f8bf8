#include "fileinf/RARParser.h"

#include <cstring>

#include "Bytes.h"

namespace FileInf {

using Bytes::le16;
using Bytes::le32;
using Utils::DataView;

namespace {

constexpr uint8_t markerBlock = 0x72;
constexpr uint8_t fileBlock = 0x74;
constexpr uint8_t endBlock = 0x7B;
constexpr uint8_t lastKnownBlock = 0x7A;  // service blocks (comments, recovery records)
constexpr uint16_t flagHighSizes = 0x0100;
constexpr uint16_t flagLongBlock = 0x8000;

const uint8_t version5Signature[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
// Version 5 header types: main, file, service, encryption, end of archive.
constexpr uint64_t v5File = 2, v5Service = 3, v5End = 5;
constexpr uint64_t v5HasExtra = 0x01, v5HasData = 0x02;

// A variable-length number at *position (7 bits a byte, low first), moving
// *position past it; false when it runs over 10 bytes.
bool readVint(DataView& view, uint64_t& position, uint64_t& value) {
    value = 0;
    for (uint32_t shift = 0; shift < 70; shift += 7) {
        const uint8_t byte = *DataView::fetchExact(view, 1, position++);
        value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

}  // namespace

RARParser::RARParser(DataView* view, uint64_t end) : Parser(view, 0, end) {}

RARParser::~RARParser() = default;

void RARParser::reset() {
    m_statistics = ArchiveStatistics{};
    m_endBlock = false;
}

int RARParser::parseVersion5() {
    uint64_t position = sizeof version5Signature;
    uint32_t blocks = 0;
    for (;;) {
        // CRC-32, header size, then the header: type, flags, optional extra
        // and data sizes; the data follows the header.
        uint64_t at = position + 4, headerSize = 0, type = 0, flags = 0, extra = 0, data = 0;
        try {
            if (!readVint(*this, at, headerSize) || headerSize < 3 || headerSize > 2 * 1024 * 1024) break;
            const uint64_t headerEnd = at + headerSize;
            if (!readVint(*this, at, type) || !readVint(*this, at, flags)) break;
            if (type < 1 || type > v5End) break;
            if ((flags & v5HasExtra) && !readVint(*this, at, extra)) break;
            if ((flags & v5HasData) && !readVint(*this, at, data)) break;
            if (at > headerEnd || extra > headerSize) break;
            if (type == v5File) ++m_statistics.fileCount;
            if (type == v5File || type == v5Service) m_statistics.compressedTotal += data;
            if (data > ~uint64_t(0) - headerEnd) break;
            position = headerEnd + data;
        } catch (const Utils::DataAccessError&) {
            break;
        }
        ++blocks;
        if (type == v5End) {
            m_endBlock = true;
            m_endOffset = position;
            return prEndFound;
        }
    }
    m_endOffset = position;
    return blocks == 0 ? prNotThisFormat : prNoEndMark;
}

int RARParser::doParse() {
    if (std::memcmp(DataView::fetchExact(*this, 8, 0), version5Signature, 8) == 0) return parseVersion5();
    uint64_t position = 0;
    uint32_t blocks = 0;
    for (;;) {
        const uint8_t* header = DataView::fetchExact(*this, 7, position);
        const uint8_t type = header[2];
        const uint16_t flags = le16(header + 3);
        const uint32_t headerSize = le16(header + 5);
        bool last = false;
        if (type == fileBlock) {
            const uint8_t* file = DataView::fetchExact(*this, 32, position);
            if (file[3] & 0x04) m_statistics.encrypted = true;
            m_statistics.compressedTotal += le32(file + 7);
            m_statistics.uncompressedTotal += le32(file + 11);
            if (le32(file + 28) & 0x10)
                ++m_statistics.directoryCount;
            else
                ++m_statistics.fileCount;
        } else if (type == endBlock) {
            last = true;  // the end-of-archive block belongs to the archive
            m_endBlock = true;
        } else if ((type == markerBlock && blocks > 0) || type < markerBlock || type > lastKnownBlock) {
            // A block this walk does not know (or the marker of another
            // archive): the archive ends where it starts.
            break;
        }
        ++blocks;
        uint64_t length = headerSize;
        if (flags & flagLongBlock) length += le32(DataView::fetchExact(*this, 4, position + 7));
        if ((type == fileBlock || type == lastKnownBlock) && (flags & flagHighSizes))
            length += uint64_t(le32(DataView::fetchExact(*this, 4, position + 32))) << 32;
        if (length < 7) break;
        position += length;
        if (last) break;
    }
    m_endOffset = position;
    return blocks <= 1 ? prNoEndMark : prEndFound;
}

}  // namespace FileInf
