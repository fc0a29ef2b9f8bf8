/*
 * Reads and writes one-bit WBMP pictures of type 0: a type, a fixed header byte, width and height
 * as multi-byte integers, then uncompressed rows. Decode checks the header and the amount of data
 * before it creates the image, so a tiny file cannot demand a large bitmap. Both directions visit
 * rows from the highest index down, because the file starts with the top row and the image stores
 * the bottom row first.
 */
#include "imaging/codecs/PicImageWBMP.h"

#include <vector>

#include "imaging/codecs/PicFile.h"

namespace PicImage {

namespace {

// Multi-byte integer: 7 bits per byte, most significant group first, bit 7
// set on every byte but the last. Stops at the end of the file.
uint32_t readMultiByte(PicFile* file) {
    uint32_t value = 0;
    // Five groups are enough for 32 bits, and the limit ends a run of continuation bytes. The
    // bytes 0x81 0x00 give 1, then 1 << 7 | 0 = 128.
    for (int i = 0; i < 5; ++i) {
        const int32_t b = file->GetChar();
        if (b < 0) break;
        value = value << 7 | uint32_t(b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return value;
}

// Splits off the low groups first and sends them in reverse. For 200 the groups are 72 and 1,
// written as 0x81 0x48. The do loop makes zero still produce one byte.
void writeMultiByte(PicFile* file, uint32_t value) {
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n-- > 0) file->PutChar(uint8_t(bytes[n] | (n ? 0x80 : 0)));
}

}  // namespace

PicImageWBMP::PicImageWBMP() : PicImage(FormatWBMP) {}

bool PicImageWBMP::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    const uint32_t type = readMultiByte(file);
    readMultiByte(file);  // fixed header
    const uint32_t width = readMultiByte(file);
    const uint32_t height = readMultiByte(file);
    // Also catches a header cut short, since readMultiByte reports no error of its own.
    if (file->AtEnd()) {
        SetLastError("Not a WBMP");
        return false;
    }
    if (type != 0) {
        SetLastError("Unsupported WBMP type");
        return false;
    }
    SetHeaderSize(int32_t(width), int32_t(height));
    if (width < 1 || width > 16384 || height < 1 || height > 16384) {
        SetLastError("Corrupted WBMP");
        return false;
    }
    // An escape of -1 asks for the dimensions only, so the decoder returns before any pixel memory
    // is allocated.
    if (info.escape == -1) {
        info.type = FormatWBMP;
        return true;
    }
    // The rows are stored uncompressed: a file that holds less than half of
    // them claims a picture it cannot be (30 bytes naming 3302 x 9728).
    const size_t rowBytes = (width + 7) / 8;
    const int64_t remaining = int64_t(file->Size()) - int64_t(file->Tell());
    // The negative test comes first because the unsigned cast would turn it into a huge size. A 10
    // x 10 picture needs 20 bytes: 10 remaining bytes pass, 9 do not.
    if (remaining < 0 || uint64_t(remaining) * 2 < uint64_t(rowBytes) * height) {
        SetLastError("WBMP data too short for its picture");
        return false;
    }
    if (!Create(1, width, height, FormatWBMP)) {
        SetLastError("WBMP Create failed");
        return false;
    }
    SetGreyPalette();
    for (int32_t y = int32_t(height) - 1; y >= 0; --y) file->Read(GetRow(y), 1, rowBytes);
    return true;
}

bool PicImageWBMP::Encode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    if (CheckNullImage()) return false;
    if (GetBpp() != 1) {
        SetLastError("Can't save this image as WBMP");
        return false;
    }
    // Type 0 and the fixed header are both a single zero byte.
    file->PutChar(0);
    file->PutChar(0);
    writeMultiByte(file, GetWidth());
    writeMultiByte(file, GetHeight());
    const size_t rowBytes = (GetWidth() + 7) / 8;
    for (int32_t y = int32_t(GetHeight()) - 1; y >= 0; --y)
        if (file->Write(GetRow(y), 1, rowBytes) != rowBytes) {
            SetLastError("Write Error in WBMP file");
            return false;
        }
    return true;
}

}  // namespace PicImage
