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
// planes at 22, bits at 24) or 40 (32-bit width and height at 18 and 22,
// planes at 26, bits at 28, compression at 30).
bool isBitDepth(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24; }

// The tests on the first 30 bytes, in the order checkHeader makes them.
bool headPasses(const uint8_t* head) {
    if (le16(head + 6) != 0 || le16(head + 8) != 0) return false;
    const uint32_t fileSize = le32(head + 2);
    if (fileSize != 0 && le32(head + 10) >= fileSize) return false;
    switch (le32(head + 14)) {
    case 12: return le16(head + 22) == 1 && isBitDepth(le16(head + 24));
    case 40: return le16(head + 26) == 1 && isBitDepth(le16(head + 28));
    default: return false;
    }
}

}  // namespace

bool ContentRecognizerBitmap::preFilter(const uint8_t* head) { return headPasses(head); }

bool ContentRecognizerBitmap::checkHeader() {
    read(view(), 0, 14);
    const uint32_t infoSize = le32(read(view(), 14, 4));
    if (infoSize != 12 && infoSize != 40) return false;
    const uint8_t* head = read(view(), 0, 14 + infoSize);
    if (!headPasses(head)) return false;
    return infoSize == 12 || le32(head + 30) == 0;  // uncompressed only
}

uint64_t ContentRecognizerBitmap::getFileSize() {
    setFileType(read(view(), 1, 1)[0] == 0x52 ? ftBMPRaw : ftBMP);
    const uint8_t* fileHeader = read(view(), 0, 14);
    if (const uint32_t fileSize = le32(fileHeader + 2)) return fileSize;
    const uint32_t pixelOffset = le32(fileHeader + 10);
    int64_t width = 0, height = 0, bits = 0;
    switch (le32(read(view(), 14, 4))) {
    case 40: {
        const uint8_t* info = read(view(), 14, 40);
        width = int32_t(le32(info + 4));
        height = int32_t(le32(info + 8));
        bits = le16(info + 14);
        break;
    }
    case 12: {
        const uint8_t* info = read(view(), 14, 12);
        width = int16_t(le16(info + 4));
        height = int16_t(le16(info + 6));
        bits = le16(info + 10);
        break;
    }
    default:
        return 0;
    }
    // Rows are padded to whole 32-bit words; the sum is taken modulo 2^32 as
    // the header fields are.
    const int64_t rowBytes = ((bits * width + 31) & ~int64_t(31)) / 8;
    return uint32_t(uint64_t(rowBytes * height) + pixelOffset);
}

}  // namespace ContentRecognition
