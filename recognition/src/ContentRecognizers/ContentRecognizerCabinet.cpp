#include "recognition/ContentRecognizers/ContentRecognizerCabinet.h"

#include <algorithm>
#include <cstring>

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

// The checksum of a data block: its bytes taken as little-endian 32-bit
// words and combined by exclusive or, the last one to three bytes first-byte
// highest; `seed` carries a sum over earlier bytes.
uint32_t blockChecksum(const uint8_t* bytes, uint32_t length, uint32_t seed) {
    uint32_t sum = seed;
    uint32_t i = 0;
    for (; i + 4 <= length; i += 4) sum ^= le32(bytes + i);
    uint32_t tail = 0;
    for (; i < length; ++i) tail = tail << 8 | bytes[i];
    return sum ^ tail;
}

// Whether the block at `at` (its header, `reserve` bytes, `length` bytes of
// data) holds its stored checksum; true when it stores none (0), `stored`
// telling which.
bool checksumHolds(Utils::DataView& view, uint64_t at, uint32_t reserve, uint32_t length, bool& stored) {
    const uint8_t* header = Utils::DataView::fetch(view, dataHeaderSize + reserve, at);
    if (header == nullptr) return false;
    const uint32_t checksum = le32(header);
    stored = checksum != 0;
    if (!stored) return true;
    uint8_t fields[dataHeaderSize - 4 + 255];
    std::memcpy(fields, header + 4, dataHeaderSize - 4 + reserve);
    // The data in pieces of whole words, so that only the last has a tail.
    constexpr uint32_t piece = 4096;
    uint32_t sum = 0;
    for (uint32_t done = 0; done < length;) {
        const uint32_t size = std::min(piece, length - done);
        const uint8_t* data = Utils::DataView::fetch(view, size, at + dataHeaderSize + reserve + done);
        if (data == nullptr) return false;
        sum = blockChecksum(data, size, sum);
        done += size;
    }
    return blockChecksum(fields, dataHeaderSize - 4 + reserve, sum) == checksum;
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
    bool checksumsHold = true;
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
                // claims, which it is kept to.
                return wholeBlocks ? endNotFound(total) : 0;
            }
            bool stored = false;
            if (!checksumHolds(view(), block, dataReserve, length, stored)) {
                // A block of another file's bytes (or damaged): kept to the
                // size the header claims.
                return endNotFound(total);
            }
            block = next;
            end = std::max(end, block);
            ++wholeBlocks;
            checksumsHold = checksumsHold && stored;
        }
    }
    // Its blocks, each holding a checksum it stores, fill the size it records.
    return endIfProven(end, checksumsHold && end == total);
}

}  // namespace ContentRecognition
