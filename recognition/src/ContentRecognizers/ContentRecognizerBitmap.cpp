#include "recognition/ContentRecognizers/ContentRecognizerBitmap.h"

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

// Just past the end-of-bitmap code of run-length data at `from` (4 or 8 bits
// a pixel), read no further than `limit`; 0 when the codes break off first.
uint64_t ContentRecognizerBitmap::runLengthEnd(uint64_t from, uint64_t limit, bool fourBits) {
    uint64_t position = from;
    while (position + 2 <= limit) {
        const uint8_t* code = Utils::DataView::fetch(view(), 2, position);
        if (!code) return 0;
        position += 2;
        if (code[0] != 0) continue;  // a run
        if (code[1] == 1) return position;  // end of bitmap
        if (code[1] == 0) continue;  // end of line
        if (code[1] == 2) {  // delta
            position += 2;
            continue;
        }
        const uint64_t bytes = fourBits ? (code[1] + 1) / 2 : code[1];
        position += bytes + (bytes & 1);  // absolute pixels, padded to 16 bits
    }
    return 0;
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
            const uint64_t end = runLengthEnd(pixelOffset, claimed + 4, compression == compRLE4);
            // Codes that break off first: cut or damaged, kept to the size
            // it claims.
            if (end == 0) return endIfProven(claimed, false);
            setEnd(FileEnd::marked);
            return claimed >= end && claimed - end < 4 ? claimed : end;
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
