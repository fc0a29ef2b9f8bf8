/*
 * Walks a RAR archive block by block to find where it ends, counting members on the way. The first
 * eight bytes choose between the version 5 walk and the older one, which differ in header layout
 * and checksum width. Both record blocks in m_blocks, with the ranges and checksums needed to test
 * them later. firstFailingBlock then reads those ranges, so it has something to check only after a
 * parse has filled the list.
 */
#include "fileinf/RARParser.h"

#include <cstring>

#include "Bytes.h"
#include "fileinf/RangeRead.h"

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
constexpr uint8_t mainBlock = 0x73;
constexpr uint16_t mainHasComment = 0x0002;  // an old comment inside the main header
constexpr uint16_t fileSplitBefore = 0x0001, fileSplitAfter = 0x0002, fileEncrypted = 0x0004;
constexpr uint8_t storedMethod = 0x30;

const uint8_t version5Signature[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
// Version 5 header types: main, file, service, encryption, end of archive.
constexpr uint64_t v5File = 2, v5Service = 3, v5End = 5;
constexpr uint64_t v5HasExtra = 0x01, v5HasData = 0x02, v5SplitBefore = 0x08, v5SplitAfter = 0x10;
constexpr uint64_t v5Directory = 0x01, v5HasTime = 0x02, v5HasCrc = 0x04;
constexpr uint64_t v5EncryptionRecord = 0x01;

// A variable-length number at *position (7 bits a byte, low first), moving
// *position past it; false when it runs over 10 bytes.
bool readVint(DataView& view, uint64_t& position, uint64_t& value) {
    // Example: bytes 0x96 0x01 give 0x16 + (1 << 7) = 150. The position has moved past the bytes
    // read even when the result is false.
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
    // Both walks add to the statistics and the block list without clearing them, so a repeated
    // parse would count everything twice without this.
    m_statistics = ArchiveStatistics{};
    m_endBlock = false;
    m_uncheckedMembers = false;
    m_blocks.clear();
}

int RARParser::parseVersion5() {
    uint64_t position = sizeof version5Signature;
    uint32_t blocks = 0;
    for (;;) {
        // CRC-32, header size, then the header: type, flags, optional extra
        // and data sizes; the data follows the header.
        uint64_t at = position + 4, headerSize = 0, type = 0, flags = 0, extra = 0, data = 0;
        // position moves only once a block has been fully read and recorded, so leaving early, by
        // break or by exception, keeps it at the start of the block that failed.
        try {
            if (!readVint(*this, at, headerSize) || headerSize < 3 || headerSize > 2 * 1024 * 1024) break;
            // The header size counts from just after its own field, which is where at now stands.
            const uint64_t headerEnd = at + headerSize;
            if (!readVint(*this, at, type) || !readVint(*this, at, flags)) break;
            if (type < 1 || type > v5End) break;
            if ((flags & v5HasExtra) && !readVint(*this, at, extra)) break;
            if ((flags & v5HasData) && !readVint(*this, at, data)) break;
            // Keeping extra within headerSize means headerEnd - extra, where describeData5 starts
            // its record loop, can't fall before the header.
            if (at > headerEnd || extra > headerSize) break;
            if (type == v5File) ++m_statistics.fileCount;
            if (type == v5File || type == v5Service) m_statistics.compressedTotal += data;
            if (data > ~uint64_t(0) - headerEnd) break;
            // The checksum covers the size field and the header, but not its own four bytes. With
            // position 8 and a one-byte size of 10, headerEnd is 23 and the checked range is 11
            // bytes from 12.
            Block block{position, position + 4, headerEnd - position - 4, le32(DataView::fetchExact(*this, 4, position)),
                        true, false, false, headerEnd, data, 0};
            if ((type == v5File || type == v5Service) && data) describeData5(block, at, headerEnd, extra, flags);
            m_blocks.push_back(block);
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
    // Without one readable block the format is rejected; otherwise the end offset is the best
    // guess, lacking an end block.
    return blocks == 0 ? prNotThisFormat : prNoEndMark;
}

void RARParser::describeData5(Block& block, uint64_t at, uint64_t headerEnd, uint64_t extra, uint64_t flags) {
    // Set first so that each early return below leaves the data marked as not checkable; only
    // reaching the last lines turns it round.
    block.dataUnchecked = true;
    uint64_t fileFlags = 0, unpacked = 0, attributes = 0, compression = 0;
    if (!readVint(*this, at, fileFlags) || !readVint(*this, at, unpacked) || !readVint(*this, at, attributes)) return;
    if (fileFlags & v5HasTime) at += 4;
    if (!(fileFlags & v5HasCrc) || (fileFlags & v5Directory)) return;
    const uint32_t crc = le32(DataView::fetchExact(*this, 4, at));
    at += 4;
    if (!readVint(*this, at, compression) || at > headerEnd) return;
    // The stored CRC can be compared with the archive's bytes only if the data is uncompressed and
    // whole. A compression value of 0x80 gives method 1 here and is turned away.
    if (((compression >> 7) & 7) != 0 || unpacked != block.dataLength || (flags & (v5SplitBefore | v5SplitAfter)))
        return;
    // An encryption record among the extra records: the data is not its own
    // bytes.
    for (uint64_t record = headerEnd - extra; record < headerEnd;) {
        uint64_t size = 0, type = 0, field = record;
        if (!readVint(*this, field, size) || size == 0 || size > headerEnd - field) return;
        const uint64_t next = field + size;
        if (!readVint(*this, field, type) || type == v5EncryptionRecord) return;
        record = next;
    }
    block.dataUnchecked = false;
    block.dataChecked = true;
    block.dataCrc = crc;
}

uint64_t RARParser::firstFailingBlock() {
    // Blocks after a failing one are not visited, so this flag covers the whole archive only when
    // noFailingBlock is returned.
    m_uncheckedMembers = false;
    for (const Block& block : m_blocks) {
        uint32_t crc = 0;
        // Older headers keep just the low 16 bits of the CRC-32, hence the mask when fullCrc is
        // false.
        if (!Utils::crc32OfRange(*this, block.crcFrom, block.crcLength, crc) ||
            (block.fullCrc ? crc : crc & 0xFFFF) != block.headerCrc)
            return block.at;
        if (block.dataUnchecked) m_uncheckedMembers = true;
        // crc is set back to 0 so that the header's result isn't passed into the data pass.
        if (block.dataChecked && (!Utils::crc32OfRange(*this, block.data, block.dataLength, crc = 0) || crc != block.dataCrc))
            return block.at;
    }
    return noFailingBlock;
}

int RARParser::doParse() {
    if (std::memcmp(DataView::fetchExact(*this, 8, 0), version5Signature, 8) == 0) return parseVersion5();
    uint64_t position = 0;
    uint32_t blocks = 0;
    for (;;) {
        const uint8_t* header = DataView::fetchExact(*this, 7, position);
        const uint16_t headerCrc = le16(header);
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
        // Example: header size 40, both size flags set, low part 5 and high part 1 give 40 + 5 +
        // 4294967296 = 4294967341 bytes to the next block.
        uint64_t length = headerSize;
        if (flags & flagLongBlock) length += le32(DataView::fetchExact(*this, 4, position + 7));
        if ((type == fileBlock || type == lastKnownBlock) && (flags & flagHighSizes))
            length += uint64_t(le32(DataView::fetchExact(*this, 4, position + 32))) << 32;
        // A block can't be shorter than the seven bytes just read, and a length of 0 would keep
        // the loop on the same block for ever.
        if (length < 7) break;
        // Blocks left out here are still counted and stepped over, but firstFailingBlock never
        // tests them.
        if (type != markerBlock && !(type == mainBlock && (flags & mainHasComment))) {
            Block block{position, position + 2, headerSize - 2u, headerCrc, false, false, false,
                        position + headerSize, length - headerSize, 0};
            if (block.dataLength) {
                block.dataUnchecked = true;
                if ((type == fileBlock || type == lastKnownBlock) && headerSize >= 32) {
                    const uint8_t* file = DataView::fetchExact(*this, 32, position);
                    const uint8_t method = file[25];
                    const uint32_t crc = le32(file + 16);
                    uint64_t unpacked = le32(file + 11);
                    // The high half of the unpacked size sits at bytes 36 to 39, so the header
                    // must be at least 40 bytes long.
                    if ((flags & flagHighSizes) && headerSize >= 40)
                        unpacked |= uint64_t(le32(DataView::fetchExact(*this, 4, position + 36))) << 32;
                    // Stored, whole in this volume and not encrypted: its data
                    // is its own bytes.
                    if (method == storedMethod && !(flags & (fileSplitBefore | fileSplitAfter | fileEncrypted)) &&
                        unpacked == block.dataLength) {
                        block.dataUnchecked = false;
                        block.dataChecked = true;
                        block.dataCrc = crc;
                    }
                }
            }
            m_blocks.push_back(block);
        }
        // Runs before the test of last, so the end block's own bytes fall inside the end offset,
        // while an unknown block, which breaks out earlier, stays outside.
        position += length;
        if (last) break;
    }
    m_endOffset = position;
    // A lone marker isn't enough for a found end. Two or more blocks are, even without an end
    // block; m_endBlock tells those cases apart.
    return blocks <= 1 ? prNoEndMark : prEndFound;
}

}  // namespace FileInf
