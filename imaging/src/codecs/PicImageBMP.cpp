/*
 * Reads and writes Windows bitmaps for the image object. Decode checks the file header, lets
 * ReadInfoHeader turn the accepted header layouts into one BitmapInfoHeader, creates the picture
 * from it, fills the palette and then reads the pixels by bit depth and compression. The file
 * position is shared state between these steps: masks and palette are read from where the header
 * ended, so they must come before the jump to the pixel offset. Failures thrown as BmpFailure are
 * caught in Decode and become the last error. Encode writes either the picture's own layout or,
 * for an alpha plane without a palette, 32-bit pixels.
 */
#include "imaging/codecs/PicImageBMP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/codecs/PicFile.h"
#include "imaging/codecs/PicRowCursor.h"

namespace PicImage {

namespace {

// BITMAPFILEHEADER: "BM", file size (4), two reserved words, pixel offset (4).
constexpr size_t kFileHeaderSize = 14;

// Assembles the value byte by byte, so the result does not depend on the byte order or alignment
// rules of the host: 36 00 00 00 in hex gives 54.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Expects 40 readable bytes. Fields are picked by offset rather than by copying the struct; planes
// and bitCount are the two 16-bit ones, at 12 and 14.
BitmapInfoHeader fromBytes(const uint8_t* b) {
    BitmapInfoHeader h;
    h.size = le32(b);
    h.width = int32_t(le32(b + 4));
    h.height = int32_t(le32(b + 8));
    h.planes = le16(b + 12);
    h.bitCount = le16(b + 14);
    h.compression = le32(b + 16);
    h.sizeImage = le32(b + 20);
    h.xPelsPerMeter = int32_t(le32(b + 24));
    h.yPelsPerMeter = int32_t(le32(b + 28));
    h.clrUsed = le32(b + 32);
    h.clrImportant = le32(b + 36);
    return h;
}

// Red, green and blue masks of a bit-field bitmap, before the pixel data.
void readMasks(PicFile* file, uint32_t masks[3]) {
    // Starts at zero so that a file ending early yields zero masks instead of random ones.
    uint8_t m[12] = {};
    file->Read(m, 1, 12);
    for (int i = 0; i < 3; ++i) masks[i] = le32(m + 4 * i);
}

// One inch is 0.0254 metres, and adding 0.5 before floor rounds to the nearest whole number: 2835
// pixels per metre is 72.009, so 72 dpi.
int32_t dpiOf(int32_t pixelsPerMetre) { return int32_t(std::floor(pixelsPerMetre * 254.0 / 10000.0 + 0.5)); }

// A thrown failure: the message for lastError.
struct BmpFailure {
    const char* message;
};

}  // namespace

PicImageBMP::PicImageBMP() : PicImage(FormatBMP) {}

// Reads 40 bytes whatever the header size, then moves the file to where the next data begins.
// Fills in sizeImage and clrUsed when they are 0. False means too few bytes or a header that fails
// the plausibility test.
bool PicImageBMP::ReadInfoHeader(PicFile* file, BitmapInfoHeader& h) {
    // A tiny file may hold less than 40 bytes behind a 12-byte core header.
    const int32_t start = file->Tell();
    uint8_t bytes[40] = {};
    const size_t got = file->Read(bytes, 1, 40);
    h = fromBytes(bytes);
    if (got < 12 || (h.size != 12 && got < 40)) return false;
    if (h.size == 40) {
        // accepted as read
    } else if (h.size == 64) {
        file->Seek(start + 64, 0);
    } else if (h.size == 12) {
        // The 12-byte header has 16-bit width and height at other offsets, so what fromBytes made
        // of these bytes is thrown away. The read went past this header, and the seek returns to
        // its end, where the palette starts.
        BitmapInfoHeader core;
        core.size = 12;
        core.width = le16(bytes + 4);
        core.height = le16(bytes + 6);
        core.planes = le16(bytes + 8);
        core.bitCount = le16(bytes + 10);
        h = core;
        file->Seek(start + 12, 0);
    } else {
        // Other sizes pass only if longer than 40 bytes and consistent in themselves. The sum is
        // done in 64 bits because width and height come straight from the file and their product
        // may not fit in 32.
        const uint64_t needed = uint64_t(uint32_t(h.height)) * ((uint64_t(h.bitCount) * uint32_t(h.width) + 31) / 32 * 4);
        if (!(h.size > 40 && h.sizeImage >= needed && h.planes == 1 && h.clrUsed == 0)) return false;
        // With bit fields the position must stay at byte 40, as longer headers keep their colour
        // masks there and Decode reads them next. Uncompressed data has no use for the masks, so
        // the rest of the header is skipped.
        if (h.compression == 0) file->Seek(start + int32_t(std::min<uint32_t>(h.size, 0x7FFFFFF)), 0);
    }
    // Rows are padded to 4 bytes: ten pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words,
    // so 32 bytes.
    if (h.sizeImage == 0)
        h.sizeImage = uint32_t((uint64_t(h.bitCount) * uint32_t(h.width) + 31) / 32 * 4 * uint64_t(uint32_t(h.height)));
    // A count of 0 stands for the full palette, for example 256 entries at 8 bits.
    if (h.clrUsed == 0 && h.bitCount <= 8) h.clrUsed = 1u << h.bitCount;
    return true;
}

bool PicImageBMP::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    try {
        const int32_t start = file->Tell();
        uint8_t fileHeader[kFileHeaderSize];
        if (file->Read(fileHeader, 1, kFileHeaderSize) == 0) throw BmpFailure{"Not a BMP"};
        if (fileHeader[0] != 0x42 || fileHeader[1] != 0x4D) return false;
        const uint32_t offset = le32(fileHeader + 10);

        BitmapInfoHeader bih;
        if (!ReadInfoHeader(file, bih)) throw BmpFailure{"Error reading BMP info"};
        const uint32_t compression = bih.compression;
        const uint32_t bitCount = bih.bitCount;
        const bool core = bih.size == 12;
        const bool topDown = bih.height < 0;
        // A negative height marks rows stored from the top down. Widening before the negation
        // matters for -2147483648, whose positive value does not fit in 32 bits; the range test
        // then rejects it.
        const int64_t height = topDown ? -int64_t(bih.height) : bih.height;
        if (bih.width <= 0 || height <= 0 || height > 0x7FFFFFFF) throw BmpFailure{"Error reading BMP info"};

        // An escape value of -1 asks for the dimensions alone. The throw leaves before any pixel
        // memory is requested, and the handler at the end recognises this message and returns
        // true.
        if (info.escape == -1) {
            SetHeaderSize(bih.width, int32_t(height));
            info.type = FormatBMP;
            throw BmpFailure{"output dimensions returned"};
        }
        // 32-bit data is read whole into a buffer beside the picture.
        if (bitCount == 32 && !withinPixelLimit(uint32_t(bih.width), uint64_t(height), 2)) return false;
        if (!Create(bitCount, uint32_t(bih.width), uint32_t(height), FormatBMP)) return false;
        SetXDpi(dpiOf(bih.xPelsPerMeter));
        SetYDpi(dpiOf(bih.yPelsPerMeter));
        if (info.escape) throw BmpFailure{"Cancelled"};

        if (RGBQuad* palette = GetPalette()) {
            uint32_t stored = bih.clrUsed;
            if (stored == 0 && bitCount <= 8) stored = 1u << bitCount;
            // Entries beyond the image's own palette are read and dropped.
            const uint32_t entrySize = core ? 3 : 4;
            std::vector<uint8_t> table(size_t(std::min<uint32_t>(stored, 1024)) * entrySize);
            const size_t got = file->Read(table.data(), 1, table.size());
            // Keeps the position right for files with a pixel offset of 0, where seekPixels does
            // nothing and the pixels are read from here. With 1030 stored entries of 4 bytes, 24
            // bytes are skipped.
            if (stored > 1024) file->Seek(int32_t((stored - 1024) * entrySize), 1);
            // Only whole entries count, so a table cut off after 10 bytes gives two 4-byte
            // colours. The second limit protects the picture's own palette, which may be smaller
            // than the stored one.
            const uint32_t n = std::min<uint32_t>(uint32_t(got / entrySize), GetNumColors());
            for (uint32_t i = 0; i < n; ++i)
                palette[i] = RGBQuad{table[entrySize * i], table[entrySize * i + 1], table[entrySize * i + 2], 0};
        }
        if (info.escape) throw BmpFailure{"Cancelled"};

        auto seekPixels = [&] {
            if (offset) file->Seek(start + int32_t(offset), 0);
        };
        const uint32_t width = GetWidth();
        switch (bitCount) {
            case 32: {
                uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
                // Must happen before seekPixels, which moves away from the masks.
                if (compression == 3) readMasks(file, masks);
                seekPixels();
                if (compression != 0 && compression != 3) throw BmpFailure{"unknown compression"};
                const size_t bytes = size_t(4) * width * GetHeight();
                std::vector<uint8_t> buffer;
                try {
                    buffer.assign(bytes, 0);
                } catch (const std::bad_alloc&) {
                    throw BmpFailure{"can't allocate memory"};
                }
                file->Read(buffer.data(), 1, bytes);
                // Only uncompressed data has its fourth byte taken as opacity. Buffer and plane
                // run in the same row order, as 32-bit rows need no padding.
                if (compression == 0 && AlphaCreate()) {
                    bool anyAlpha = false;
                    for (size_t i = 0; i < size_t(width) * GetHeight(); ++i) {
                        alpha[i] = buffer[4 * i + 3];
                        anyAlpha |= alpha[i] != 0;
                    }
                    // Writers that leave the fourth byte unused store 0 there. Taken literally
                    // that would hide the whole picture, so an all-zero plane is turned into 255.
                    if (!anyAlpha) AlphaInvert();
                }
                ExpandBitfields(buffer.data(), masks[0], masks[1], masks[2], 32);
                break;
            }
            case 24:
                seekPixels();
                if (compression != 0) throw BmpFailure{"unknown compression"};
                // The length comes from the picture's own header and not from the size stored in
                // the file, so the read is bounded by what the picture holds.
                file->Read(info.pixels, 1, header.sizeImage);
                break;
            case 16: {
                // Default layout of five bits per colour, with red in bits 10 to 14, green in 5 to
                // 9 and blue in 0 to 4.
                uint32_t masks[3] = {0x7C00, 0x3E0, 0x1F};
                if (compression == 3) readMasks(file, masks);
                seekPixels();
                // The 16-bit rows are at most as long as the 24-bit ones: read in place.
                const size_t bytes = std::min<size_t>(size_t(GetHeight()) * ((width + 1) / 2) * 4, header.sizeImage);
                file->Read(info.pixels, 1, bytes);
                ExpandBitfields(info.pixels, masks[0], masks[1], masks[2], 16);
                break;
            }
            case 1:
            case 4:
            case 8:
                seekPixels();
                switch (compression) {
                    case 0: file->Read(info.pixels, 1, header.sizeImage); break;
                    case 1: decodeRle8(file); break;
                    case 2: decodeRle4(file); break;
                    default: throw BmpFailure{"compression type not supported"};
                }
                break;
            default: break;
        }
        // Picture rows run from the bottom up, so a top-down file has been read upside down until
        // here.
        if (topDown) FlipVertical();
        return true;
    } catch (const BmpFailure& failure) {
        SetLastError(failure.message);
        // True just for the dimension query; a cancelled or failed decode returns false.
        return info.escape == -1 && info.type == FormatBMP && std::strcmp(failure.message, "output dimensions returned") == 0;
    }
}

// A nonzero count repeats the next byte: 03 07 sets three pixels to 7. After a zero count, the
// next byte is a command: 0 ends the row, 1 ends the picture, 2 moves the position, and larger
// values announce that many literal bytes. Running out of data keeps what is drawn and counts as
// success.
bool PicImageBMP::decodeRle8(PicFile* file) {
    PicRowCursor cursor(this);
    int32_t row = 0;
    uint32_t column = 0;
    const uint32_t stride = info.effectiveWidth;
    uint8_t* target = cursor.RowAt(0);
    // Row numbers come from the data and may pass the last row. Target then still points to an
    // earlier row, so this test has to stand before each write.
    auto inside = [&] { return row >= 0 && row < header.height; };
    for (;;) {
        const int32_t n = file->GetChar();
        if (n < 0) return true;
        if (n > 0) {
            const int32_t value = file->GetChar();
            if (value < 0) return true;
            for (int32_t i = 0; i < n && column < stride; ++i, ++column)
                if (inside()) target[column] = uint8_t(value);
            continue;
        }
        const int32_t command = file->GetChar();
        if (command < 0 || command == 1) return true;
        if (command == 0) {
            column = 0;
            ++row;
            if (inside()) target = cursor.RowAt(row);
        } else if (command == 2) {
            const int32_t dx = file->GetChar(), dy = file->GetChar();
            if (dx < 0 || dy < 0) return true;
            column += uint32_t(dx);
            row += dy;
            if (inside()) target = cursor.RowAt(row);
        } else {
            for (int32_t i = 0; i < command; ++i, ++column) {
                const int32_t value = file->GetChar();
                if (value < 0) return true;
                // Literal bytes beyond the row are dropped.
                if (inside() && column < stride) target[column] = uint8_t(value);
            }
            // Literal blocks are padded to an even length: three bytes are followed by one filler.
            if (command & 1) file->GetChar();
        }
    }
}

// Same commands as in decodeRle8, but counts are in pixels while column counts bytes of two
// pixels; lowNibble tells which half comes next.
bool PicImageBMP::decodeRle4(PicFile* file) {
    PicRowCursor cursor(this);
    int32_t row = 0;
    uint32_t column = 0;
    bool lowNibble = false;
    const uint32_t stride = info.effectiveWidth;
    uint8_t* target = cursor.RowAt(0);
    auto put = [&](uint8_t value, int32_t i) {
        // Even positions take the high half of the byte and odd ones the low half, so a run of 5
        // with 12 hex from the row start gives 1 2 1 2 1, stored as 12 12 10.
        const uint8_t nibble = (i & 1) ? value & 15 : value >> 4;
        if (row >= 0 && row < header.height && column < stride) {
            // The high half is written first and clears the low one; the second write must keep
            // what the first stored.
            if (lowNibble) target[column] = uint8_t((target[column] & 0xF0) | nibble);
            else target[column] = uint8_t(nibble << 4);
        }
        if (lowNibble) ++column;
        lowNibble = !lowNibble;
    };
    auto selectRow = [&] {
        if (row >= 0 && row < header.height) target = cursor.RowAt(row);
    };
    for (;;) {
        const int32_t n = file->GetChar();
        if (n < 0) return true;
        if (n > 0) {
            const int32_t value = file->GetChar();
            if (value < 0) return true;
            for (int32_t i = 0; i < n; ++i) put(uint8_t(value), i);
            continue;
        }
        const int32_t command = file->GetChar();
        if (command < 0 || command == 1) return true;
        if (command == 0) {
            column = 0;
            lowNibble = false;
            ++row;
            selectRow();
        } else if (command == 2) {
            const int32_t dx = file->GetChar(), dy = file->GetChar();
            if (dx < 0 || dy < 0) return true;
            column += uint32_t(dx / 2);
            row += dy;
            selectRow();
        } else {
            int32_t value = file->GetChar();
            if (value < 0) return true;
            for (int32_t i = 0; i < command; ++i) {
                put(uint8_t(value), i);
                // A new byte is due after two pixels, and only if more pixels follow. Otherwise
                // the padding byte or the next command would be swallowed.
                if ((i & 1) && i + 1 < command) {
                    value = file->GetChar();
                    if (value < 0) return true;
                }
            }
            // The padding goes by bytes, not pixels: 5 pixels take 3 bytes and one filler, 7 take
            // 4 and none.
            if (((command + 1) / 2) & 1) file->GetChar();
        }
    }
}

bool PicImageBMP::Encode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    if (CheckNullImage()) return false;
    uint8_t fileHeader[kFileHeaderSize] = {0x42, 0x4D};
    const uint32_t paletteBytes = 4 * header.clrUsed;
    if (header.clrUsed == 0 && alpha) {
        BitmapInfoHeader h = header;
        h.bitCount = 32;
        h.compression = 0;
        // For 10 x 10 pixels this is 400 bytes, so the file size becomes 454 and the pixel offset
        // 54.
        h.sizeImage = (32 * uint32_t(h.width) + 31) / 32 * 4 * uint32_t(h.height);
        put32(fileHeader + 2, uint32_t(kFileHeaderSize + 40 + h.sizeImage));
        put32(fileHeader + 10, uint32_t(kFileHeaderSize + 40));
        // Byte order is changed in a copy, because the picture's header is still needed in host
        // order.
        BitmapInfoHeader stored = h;
        SwapHeaderIfNeeded(stored);
        if (file->Write(fileHeader, 1, kFileHeaderSize) != kFileHeaderSize || file->Write(&stored, 1, 40) != 40) {
            SetLastError("Write Error in BMP file");
            return false;
        }
        std::vector<uint8_t> row(size_t(4) * GetWidth());
        for (int32_t y = 0; y < header.height; ++y) {
            for (int32_t x = 0; x < header.width; ++x) {
                const RGBQuad c = GetPixelColorUnchecked(x, y);
                row[4 * x] = c.blue, row[4 * x + 1] = c.green, row[4 * x + 2] = c.red, row[4 * x + 3] = AlphaGet(x, y);
            }
            if (file->Write(row.data(), 1, row.size()) != row.size()) {
                SetLastError("Write Error in BMP file");
                return false;
            }
        }
        return true;
    }
    put32(fileHeader + 2, uint32_t(kFileHeaderSize + header.size + header.sizeImage + paletteBytes));
    put32(fileHeader + 10, uint32_t(kFileHeaderSize + header.size + paletteBytes));
    BitmapInfoHeader stored = header;
    SwapHeaderIfNeeded(stored);
    // The parts must be written in this order to match the offset above, and the chain stops at
    // the first failure, which may leave a partial file.
    const bool written = file->Write(fileHeader, 1, kFileHeaderSize) == kFileHeaderSize &&
                         file->Write(&stored, 1, 40) == 40 &&
                         (paletteBytes == 0 || file->Write(GetPalette(), 1, paletteBytes) == paletteBytes) &&
                         file->Write(info.pixels, 1, header.sizeImage) == header.sizeImage;
    if (!written) SetLastError("Write Error in BMP file");
    return written;
}

}  // namespace PicImage
