#include "recognition/ContentRecognizers/ContentRecognizerCabinet.h"

#include <algorithm>

#include "fileinf/Bytes.h"
#include "fileinf/DataView.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerCabinet::ContentRecognizerCabinet(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiCabinet]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerCabinet::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerCabinet>(view);
}

namespace {

using FileInf::Bytes::le16;
using FileInf::Bytes::le32;

// Header fields and flags.
constexpr uint32_t headerSize = 36;
constexpr uint16_t flagPrevious = 1, flagNext = 2, flagReserve = 4;
constexpr uint32_t folderSize = 8;
constexpr uint32_t dataHeaderSize = 8;
// A data block holds at most 32 KiB uncompressed; compressed it may grow a little.
constexpr uint32_t blockUnpacked = 32768;
constexpr uint32_t maxBlockData = blockUnpacked + 6144;

// Offset just past a zero-terminated name at offset.
uint64_t skipName(Utils::DataView& view, uint64_t offset) {
    for (uint32_t i = 0; i < 256; ++i)
        if (*Utils::DataView::fetchExact(view, 1, offset + i) == 0) return offset + i + 1;
    throw Utils::DataAccessError{offset, 256};
}

}  // namespace

uint64_t ContentRecognizerCabinet::getFileSize() {
    const uint8_t* header = Utils::DataView::fetchExact(view(), headerSize, 0);
    const uint32_t total = le32(header + 8);
    const uint32_t filesAt = le32(header + 16);
    const uint16_t folders = le16(header + 26);
    const uint16_t files = le16(header + 28);
    const uint16_t flags = le16(header + 30);
    if (header[25] != 1 || folders == 0 || files == 0 || filesAt >= total) return 0;
    uint64_t position = headerSize;
    uint32_t folderReserve = 0, dataReserve = 0;
    if (flags & flagReserve) {
        const uint8_t* reserve = Utils::DataView::fetchExact(view(), 4, headerSize);
        folderReserve = reserve[2];
        dataReserve = reserve[3];
        position += 4 + le16(reserve);
    }
    if (flags & flagPrevious) position = skipName(view(), skipName(view(), position));
    if (flags & flagNext) position = skipName(view(), skipName(view(), position));

    // Each folder's data blocks in turn; the archive ends with the last.
    uint64_t end = position + uint64_t(folders) * (folderSize + folderReserve);
    if (end > filesAt) return 0;
    uint32_t wholeBlocks = 0;
    for (uint16_t f = 0; f < folders; ++f) {
        const uint8_t* folder = Utils::DataView::fetchExact(view(), folderSize, position + f * (folderSize + folderReserve));
        uint64_t block = le32(folder);
        const uint16_t blocks = le16(folder + 4);
        if (block < filesAt) return 0;
        for (uint16_t b = 0; b < blocks; ++b) {
            const uint8_t* data = block + dataHeaderSize <= total
                                      ? Utils::DataView::fetch(view(), dataHeaderSize, block)
                                      : nullptr;
            const uint16_t length = data ? le16(data + 4) : 0;
            const uint16_t unpacked = data ? le16(data + 6) : 0;
            const uint64_t next = block + dataHeaderSize + dataReserve + length;
            // Every block but a folder's last unpacks to exactly 32 KiB.
            const bool last = b + 1 == blocks;
            if (!data || length == 0 || length > maxBlockData || unpacked > blockUnpacked ||
                (!last && unpacked != blockUnpacked) || next > total) {
                // Cut or damaged: the blocks stop before the size the header
                // claims; the cabinet ends with its last whole block.
                return wholeBlocks ? end : 0;
            }
            block = next;
            end = std::max(end, block);
            ++wholeBlocks;
        }
    }
    return end;
}

}  // namespace ContentRecognition
