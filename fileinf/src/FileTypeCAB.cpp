/*
 * Reads a cabinet's header, steps over its optional parts and adds up the sizes of the data blocks
 * in each folder. Results are stored after both loops, so a read that throws on the way leaves the
 * FileInfo unchanged.
 */
#include "FileTypeCAB.h"

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/FindPattern.h"

namespace FileInf {

using Bytes::le16;
using Bytes::le32;
using Utils::DataView;

namespace {

constexpr uint32_t headerSize = 36;
constexpr uint16_t hasPrevious = 0x0001;
constexpr uint16_t hasNext = 0x0002;
constexpr uint16_t hasReserve = 0x0004;
constexpr uint64_t nameSearchEnd = 1024;

// Skips a zero-terminated string; false when no terminator comes before
// offset 1024.
bool skipString(DataView& view, uint32_t& position) {
    static const uint8_t zero = 0;
    const uint64_t at = Utils::findPattern(view, &zero, 1, position, nameSearchEnd);
    if (at == Utils::patternNotFound) return false;
    position = uint32_t(at + 1);
    return true;
}

}  // namespace

std::unique_ptr<FileTypeHandler> FileTypeCAB::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeCAB>(view, size, info);
}

bool FileTypeCAB::analyze() {
    const uint8_t* header = DataView::fetchExact(*this, headerSize, 0);
    const uint32_t cabinetSize = le32(header + 8);
    const uint32_t folders = le16(header + 26);
    const uint32_t files = le16(header + 28);
    const uint16_t flags = le16(header + 30);

    // 32 bits are enough: at most 65535 folders of 8 + 255 bytes each add about 17 million.
    uint32_t position = headerSize;
    uint32_t folderReserve = 0;
    uint32_t blockReserve = 0;
    if (flags & hasReserve) {
        const uint32_t headerReserve = le16(DataView::fetchExact(*this, 2, 36));
        folderReserve = *DataView::fetchExact(*this, 1, 38);
        blockReserve = *DataView::fetchExact(*this, 1, 39);
        // The reserve sizes fill offsets 36 to 39, so a header reserve of 20 moves the next part
        // to 60.
        position = 40 + headerReserve;
    }
    // The order matters: the strings for the previous cabinet come before those for the next.
    for (const uint16_t flag : {hasPrevious, hasNext})
        if (flags & flag)
            for (int i = 0; i < 2; ++i)  // cabinet name, then disk name
                if (!skipString(*this, position)) return false;

    // Walks stop at the cabinet's end: what lies beyond belongs to other data.
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
    for (uint32_t f = 0; f < folders && position < cabinetSize; ++f) {
        const uint8_t* folder = DataView::fetchExact(*this, 8, position);
        // 64 bits, because the start can lie near 2^32 and each step adds to it.
        uint64_t block = le32(folder);
        const uint32_t blocks = le16(folder + 4);
        for (uint32_t b = 0; b < blocks && block < cabinetSize; ++b) {
            const uint8_t* data = DataView::fetchExact(*this, 8, block);
            const uint32_t packed = le16(data + 4);
            compressed += packed;
            uncompressed += le16(data + 6);
            // Every block has an 8-byte header and the common reserve before its packed data: from
            // 100, with no reserve and 500 packed bytes, the next is at 608.
            block += uint64_t(8) + blockReserve + packed;
        }
        position += 8 + folderReserve;
    }
    m_info->setCompressedSize(compressed);
    m_info->setUncompressedSize(uncompressed);
    m_info->setFileCount(files);
    // Folders here are the cabinet's compression units, counted as directories.
    m_info->setDirectoryCount(folders);
    m_info->setEstimatedFileSize(cabinetSize);
    m_info->setFileType(ftCAB);
    return true;
}

}  // namespace FileInf
