#include "fileinf/ARJParser.h"

#include "ARJDecoder.h"
#include "Bytes.h"
#include "fileinf/RangeRead.h"

namespace FileInf {

using Bytes::le16;
using Bytes::le32;
using Utils::DataView;

namespace {

constexpr uint16_t headerId = 0xEA60;
constexpr uint8_t flagGarbled = 0x01, flagVolume = 0x04, flagExtFile = 0x08;

// The basic header of `size` bytes at `position` + 4 holds its CRC-32 in the 4
// bytes after it.
bool headerHolds(DataView& view, uint64_t position, uint32_t size) {
    uint32_t crc = 0;
    return Utils::crc32OfRange(view, position + 4, size, crc) &&
           crc == le32(DataView::fetchExact(view, 4, position + 4 + size));
}

}  // namespace

ARJParser::ARJParser(DataView* view, uint64_t end) : Parser(view, 0, end) {}

ARJParser::~ARJParser() = default;

void ARJParser::reset() {
    m_statistics = ArchiveStatistics{};
    m_endHeader = false;
    m_uncheckedMembers = false;
    m_mainHeaderHolds = true;
    m_members.clear();
}

int ARJParser::doParse() {
    const uint8_t* main = DataView::fetchExact(*this, 32, 0);
    const uint32_t mainSize = le16(main + 2);
    if (main[10] != 2 || main[9] > 2 || mainSize < 33 || mainSize > 0x0A28) return prNotThisFormat;
    if (main[8] & 0x42) m_statistics.encrypted = true;
    m_mainHeaderHolds = headerHolds(*this, 0, mainSize);

    // The basic header, its 4-byte check value, then extended headers each
    // with its own check value, the last one of size 0.
    uint64_t position = uint64_t(mainSize) + 10;
    const uint32_t mainExtended = le16(DataView::fetchExact(*this, 2, uint64_t(mainSize) + 8));
    if (mainExtended) position += uint64_t(mainExtended) + 4;

    for (;;) {
        // The end header is 4 bytes: ask for a file header's fields only
        // when one follows, or an archive at the very end of its data fails.
        const uint8_t* start = DataView::fetchExact(*this, 4, position);
        if (le16(start) != headerId) break;
        const uint32_t size = le16(start + 2);
        if (size == 0) {
            position += 4;
            m_endHeader = true;
            break;
        }
        const uint8_t* header = DataView::fetchExact(*this, 34, position);
        const uint8_t type = header[10];
        const uint32_t compressed = le32(header + 16);
        const uint32_t uncompressed = le32(header + 20);
        if (type == 0 || type == 1)
            ++m_statistics.fileCount;
        else if (type == 3)
            ++m_statistics.directoryCount;
        m_statistics.compressedTotal += compressed;
        m_statistics.uncompressedTotal += uncompressed;
        const uint32_t extended = le16(DataView::fetchExact(*this, 2, position + size + 8));
        const uint64_t data = position + uint64_t(size) + 10 + (extended ? uint64_t(extended) + 4 : 0);
        const uint8_t flags = header[8], method = header[9];
        m_members.push_back({position, headerHolds(*this, position, size),
                             (type == 0 || type == 1) && !(flags & (flagGarbled | flagVolume | flagExtFile)) &&
                                 isDecodableARJMethod(method),
                             data, compressed, uncompressed, method, le32(header + 24)});
        position = data + compressed;
    }
    m_endOffset = position;
    return m_endHeader && m_statistics.fileCount && m_statistics.directoryCount ? prEndFound : prNoEndMark;
}

uint64_t ARJParser::firstFailingMember() {
    m_uncheckedMembers = false;
    if (!m_mainHeaderHolds) return 0;
    for (const Member& member : m_members) {
        if (!member.headerHolds) return member.header;
        if (!member.checkable) {
            // Folders and labels hold no data.
            if (member.compressed) m_uncheckedMembers = true;
            continue;
        }
        if (!arjMemberHolds(*this, {member.data, member.compressed, member.original, member.method, member.crc}))
            return member.header;
    }
    return noFailingMember;
}

}  // namespace FileInf
