#include "recognition/ContentRecognizers/ContentRecognizerTapeArchive.h"

#include <algorithm>

#include "fileinf/DataView.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

namespace {

constexpr uint32_t headerLength = 512;
constexpr uint32_t checksumOffset = 148;
constexpr uint32_t checksumWidth = 8;
constexpr int64_t octalMax = 0x7FFFFFFF;

// Offset and width of the fields a header must hold as numbers, in test order:
// mode, owner, group, size, modification time, checksum, device major, minor.
constexpr struct {
    uint32_t offset, width;
} numericFields[] = {{100, 8}, {108, 8}, {116, 8}, {124, 12}, {136, 12}, {148, 8}, {329, 8}, {337, 8}};
constexpr uint32_t sizeOffset = 124;
constexpr uint32_t sizeWidth = 12;

}  // namespace

ContentRecognizerTapeArchive::ContentRecognizerTapeArchive(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiTapeArchive]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerTapeArchive::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerTapeArchive>(view);
}

bool ContentRecognizerTapeArchive::isNumericField(const uint8_t* text, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) {
        if (text[i] == 0 || text[i] == ' ') return true;
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

int64_t ContentRecognizerTapeArchive::readOctal(const uint8_t* text, uint32_t width) {
    uint32_t i = 0;
    while (i < width && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < width && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < width && text[i] >= '0' && text[i] <= '7'; ++i)
        value = std::min(value * 8 + (text[i] - '0'), octalMax + 1);
    return negative ? -value : std::min(value, octalMax);
}

int64_t ContentRecognizerTapeArchive::checkHeaderAt(uint64_t offset) {
    const uint8_t* header = Utils::DataView::fetchExact(view(), headerLength, offset);
    for (const auto& field : numericFields)
        if (!isNumericField(header + field.offset, field.width)) return -1;
    // The checksum: the header's bytes summed with its own field as blanks,
    // unsigned or (as old writers did) signed.
    int64_t unsignedSum = 0, signedSum = 0;
    for (uint32_t i = 0; i < headerLength; ++i) {
        const bool inField = i >= checksumOffset && i < checksumOffset + checksumWidth;
        unsignedSum += inField ? ' ' : header[i];
        signedSum += inField ? ' ' : int8_t(header[i]);
    }
    const int64_t stored = readOctal(header + checksumOffset, checksumWidth);
    if (stored != unsignedSum && stored != signedSum) return -1;
    const int64_t size = readOctal(header + sizeOffset, sizeWidth);
    return size < 0 ? -1 : size;
}

bool ContentRecognizerTapeArchive::preFilter(const uint8_t* head) {
    // A member's name: text up to its end, never empty.
    if (head[0] == 0) return false;
    for (uint32_t i = 0; i < preFilterLength && head[i] != 0; ++i)
        if (head[i] < 0x20 || head[i] == 0x7F) return false;
    return true;
}

bool ContentRecognizerTapeArchive::checkHeader() { return checkHeaderAt(0) != -1; }

bool ContentRecognizerTapeArchive::isZeroBlock(uint64_t offset) {
    const uint8_t* block = Utils::DataView::fetch(view(), blockSize, offset);
    return block && std::all_of(block, block + blockSize, [](uint8_t b) { return b == 0; });
}

uint64_t ContentRecognizerTapeArchive::getFileSize() {
    uint64_t offset = 0;
    uint32_t zeroBlocks = 0;
    // Just past the last member's data, and whether it has any.
    uint64_t lastDataEnd = 0;
    for (;;) {
        if (isZeroBlock(offset)) {
            offset += blockSize;
            if (++zeroBlocks < 2) continue;
            // The end of the archive: only the padding of its last record
            // follows, never more zeros (a run of free space would be taken
            // into the file).
            while (offset % recordSize != 0 && isZeroBlock(offset)) offset += blockSize;
            // Whole where that padding fills its last record and its last
            // member's data does not end in a block of zeros: a member cut
            // short and followed by zeros would look the same.
            const bool lastDataHolds = lastDataEnd == 0 || !isZeroBlock((lastDataEnd - 1) / blockSize * blockSize);
            return endIfProven(offset, offset % recordSize == 0 && lastDataHolds);
        }
        // Headers checked so far, and the members they announce, are its own.
        setWalked(offset);
        int64_t size = -1;
        try {
            size = checkHeaderAt(offset);
        } catch (const Utils::DataAccessError&) {
            if (offset == 0) throw;
        }
        // No end blocks: cut or damaged where its headers stop, or where
        // its data runs out.
        if (size < 0) return endNotFound(offset);
        zeroBlocks = 0;
        lastDataEnd = size > 0 ? offset + blockSize + uint64_t(size) : 0;
        offset += (uint64_t(size) + blockSize - 1) / blockSize * blockSize + blockSize;
    }
}

}  // namespace ContentRecognition
