#include "recognition/ContentRecognizers/ContentRecognizerBitmap.h"

#include <algorithm>

#include "ContentRecognizers/ImageReads.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerBitmap::ContentRecognizerBitmap(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiBitmap]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerBitmap::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerBitmap>(view);
}

namespace {

// File header (14 bytes): "BM" or "BR", file size at 2, two reserved 16-bit
// values at 6 and 8, pixel-data offset at 10. Then the info header, whose
// size at 14 tells the layout: 12 (16-bit width and height at 18 and 20,
// planes at 22, bits at 24) or one of the later ones, which all begin alike
// (32-bit width and height at 18 and 22, planes at 26, bits at 28,
// compression at 30, image size at 34).
bool isBitDepth(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool isInfoSize(uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

// Compressions: none, RLE8, RLE4, bit fields, JPEG, PNG, bit fields with alpha.
enum : uint32_t { compNone = 0, compRLE8 = 1, compRLE4 = 2, compBitFields = 3, compJPEG = 4, compPNG = 5, compAlpha = 6 };

bool compressionFits(uint32_t compression, uint32_t bits) {
    switch (compression) {
    case compNone: return bits != 0;
    case compRLE8: return bits == 8;
    case compRLE4: return bits == 4;
    case compBitFields:
    case compAlpha: return bits == 16 || bits == 32;
    case compJPEG:
    case compPNG: return bits == 0;
    default: return false;
    }
}

// The tests on the first 30 bytes, in the order checkHeader makes them.
bool headPasses(const uint8_t* head) {
    if (le16(head + 6) != 0 || le16(head + 8) != 0) return false;
    const uint32_t fileSize = le32(head + 2);
    if (fileSize != 0 && le32(head + 10) >= fileSize) return false;
    const uint32_t infoSize = le32(head + 14);
    if (infoSize == 12) return le16(head + 22) == 1 && isBitDepth(le16(head + 24));
    return isInfoSize(infoSize) && le16(head + 26) == 1 && (le16(head + 28) == 0 || isBitDepth(le16(head + 28)));
}

}  // namespace

bool ContentRecognizerBitmap::preFilter(const uint8_t* head) { return headPasses(head); }

bool ContentRecognizerBitmap::checkHeader() {
    read(view(), 0, 14);
    const uint32_t infoSize = le32(read(view(), 14, 4));
    if (infoSize != 12 && !isInfoSize(infoSize)) return false;
    const uint8_t* head = read(view(), 0, 14 + infoSize);
    if (!headPasses(head)) return false;
    if (infoSize == 12) return true;
    const uint32_t compression = le32(head + 30);
    if (!compressionFits(compression, le16(head + 28))) return false;
    // A compressed image says how long it is.
    return compression == compNone || compression == compBitFields || compression == compAlpha ||
           le32(head + 2) != 0 || le32(head + 34) != 0;
}

uint64_t ContentRecognizerBitmap::runLengthEnd(uint64_t from, uint64_t limit, bool fourBits, uint64_t width,
                                               uint64_t height) {
    // Pixels of a line beyond its width padded to 32 bits (some encoders
    // code the padding too), or lines beyond the height, are other bytes
    // read as codes.
    const uint64_t bits = fourBits ? 4 : 8;
    const uint64_t lineEnd = (width * bits + 31) / 32 * 32 / bits;
    uint64_t position = from, x = 0, y = 0;
    while (position + 2 <= limit) {
        const uint8_t* code = Utils::DataView::fetch(view(), 2, position);
        if (!code) return 0;
        position += 2;
        const uint32_t first = code[0], second = code[1];
        if (first != 0) {  // a run
            if (y >= height || x + first > lineEnd) return 0;
            x += first;
            continue;
        }
        if (second == 1) return position;  // end of bitmap
        if (second == 0) {                 // end of line
            x = 0;
            if (++y > height) return 0;
            continue;
        }
        if (second == 2) {  // a move right and up
            const uint8_t* move = Utils::DataView::fetch(view(), 2, position);
            if (!move) return 0;
            x += move[0];
            y += move[1];
            if (x > lineEnd || y > height) return 0;
            position += 2;
            continue;
        }
        // Absolute pixels, padded to 16 bits.
        if (y >= height || x + second > lineEnd) return 0;
        x += second;
        const uint64_t bytes = fourBits ? (second + 1) / 2 : second;
        position += bytes + (bytes & 1);
    }
    return 0;
}

bool ContentRecognizerBitmap::restIsZeros(uint64_t from, uint64_t to) {
    for (uint64_t at = from; at < to; at += 4096) {
        const uint32_t length = uint32_t(std::min<uint64_t>(4096, to - at));
        const uint8_t* bytes = Utils::DataView::fetch(view(), length, at);
        if (!bytes) return false;
        for (uint32_t i = 0; i < length; ++i)
            if (bytes[i]) return false;
    }
    return true;
}

uint64_t ContentRecognizerBitmap::getFileSize() {
    // Every size below is the header's, or where the run-length codes end:
    // only the end-of-bitmap code proves an end. Pixels are sized by the
    // header alone.
    setSizedOverRawData();
    setFileType(read(view(), 1, 1)[0] == 0x52 ? ftBMPRaw : ftBMP);
    const uint8_t* fileHeader = read(view(), 0, 14);
    const uint32_t headerFileSize = le32(fileHeader + 2);
    const uint32_t pixelOffset = le32(fileHeader + 10);
    const uint32_t infoSize = le32(read(view(), 14, 4));
    int64_t width = 0, height = 0, bits = 0;
    if (infoSize == 12) {
        if (headerFileSize) return headerFileSize;
        const uint8_t* info = read(view(), 14, 12);
        width = int16_t(le16(info + 4));
        height = int16_t(le16(info + 6));
        bits = le16(info + 10);
    } else if (isInfoSize(infoSize)) {
        const uint8_t* info = read(view(), 14, 40);
        width = int32_t(le32(info + 4));
        height = int32_t(le32(info + 8));
        bits = le16(info + 14);
        const uint32_t compression = le32(info + 16);
        const uint32_t imageSize = le32(info + 20);
        if (compression == compRLE8 || compression == compRLE4) {
            // The codes end the image: a header size they fall short of by
            // more than padding, or overrun, is damaged.
            const uint64_t claimed = headerFileSize ? headerFileSize : uint64_t(pixelOffset) + imageSize;
            const uint64_t end = runLengthEnd(pixelOffset, claimed + 4, compression == compRLE4,
                                              uint64_t(width < 0 ? -width : width),
                                              uint64_t(height < 0 ? -height : height));
            // Codes that break off first: cut or damaged, kept to the size
            // it claims.
            if (end == 0) return endIfProven(claimed, false);
            if (claimed <= end || claimed - end < 4) {
                setEnd(FileEnd::marked);
                return std::max(claimed, end);
            }
            // The codes end before the size recorded: whole where the rest
            // is zeros; else (a colour profile a later header places there,
            // whose bytes nothing checks, or other bytes) every byte
            // recorded is kept, its end unproven.
            return endIfProven(claimed, restIsZeros(end, claimed));
        }
        if (headerFileSize) return headerFileSize;
        if (compression == compJPEG || compression == compPNG) return uint64_t(pixelOffset) + imageSize;
    } else {
        return 0;
    }
    // Rows are padded to whole 32-bit words; the sum is taken modulo 2^32 as
    // the header fields are.
    // A top-down picture has a negative height.
    const int64_t rowBytes = ((bits * width + 31) & ~int64_t(31)) / 8;
    return uint32_t(uint64_t(rowBytes * (height < 0 ? -height : height)) + pixelOffset);
}

}  // namespace ContentRecognition
