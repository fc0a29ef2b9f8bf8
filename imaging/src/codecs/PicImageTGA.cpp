/*
 * Reads Targa images, raw or run-length packed, and writes them unpacked. Decoding goes from the
 * 18-byte header through the optional colour map to the pixel rows, and mirrors the result at the
 * end if the descriptor asks for it. Problems found on the way are thrown as a local failure type,
 * which Decode itself catches and turns into the last error and a false result. Encoding writes
 * the header, a palette for 8-bit images and then the rows from the bottom up, stopping at the
 * first failed write.
 */
#include "imaging/codecs/PicImageTGA.h"

#include <cstring>
#include <vector>

#include "imaging/codecs/PicFile.h"

namespace PicImage {

namespace {

// TGA header, 18 bytes little-endian: ID length, colour-map type, image
// type, map first index (2), map length (2), map entry size, X and Y
// origin (2 each), width (2), height (2), pixel depth, descriptor (bit 4
// right-to-left, bit 5 top-to-bottom).
struct TgaHeader {
    uint8_t idLength, mapType, imageType;
    uint16_t mapFirst, mapLength;
    uint8_t mapEntrySize;
    uint16_t width, height;
    uint8_t depth, descriptor;
};

// Assembles the value from bytes, so the host's byte order does not matter: 0x40, 0x01 gives 320.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Holds a bare pointer, so it must be given text that outlives the throw, such as a string
// literal.
struct TgaFailure {
    const char* message;
};

}  // namespace

PicImageTGA::PicImageTGA() : PicImage(FormatTGA) {}

bool PicImageTGA::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    try {
        // Zeroed so that a header cut short before the depth byte yields depth 0, which is refused
        // below.
        uint8_t raw[18] = {};
        if (file->Read(raw, 1, 18) == 0) throw TgaFailure{"Not a TGA"};
        const TgaHeader h{raw[0], raw[1], raw[2], le16(raw + 3), le16(raw + 5), raw[7], le16(raw + 12), le16(raw + 14),
                          raw[16], raw[17]};
        bool rle;
        // Types 9 to 11 are the run-length packed forms of 1 to 3.
        switch (h.imageType) {
            case 1:
            case 2:
            case 3: rle = false; break;
            case 9:
            case 10:
            case 11: rle = true; break;
            default: throw TgaFailure{"Unknown TGA image type"};
        }
        // The limit of 256 map entries also protects the 768-byte map buffer below.
        if (h.width == 0 || h.height == 0 || h.depth == 0 || h.mapLength > 256) throw TgaFailure{"bad TGA header"};
        if (h.depth != 8 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
            throw TgaFailure{"bad TGA header"};
        // An escape value of -1 asks for the dimensions alone, so this returns before any pixels
        // are created or read.
        if (info.escape == -1) {
            SetHeaderSize(h.width, h.height);
            info.type = FormatTGA;
            return true;
        }
        // Skips the ID field; origin 1 counts from the current position, 0 from the start of the
        // file.
        file->Seek(h.idLength, 1);
        if (!Create(h.depth, h.width, h.height, FormatTGA)) throw TgaFailure{"TGA Create failed"};
        if (h.depth == 32) AlphaCreate();
        if (info.escape) throw TgaFailure{"Cancelled"};
        if (h.mapType) {
            uint8_t map[768] = {};
            file->Read(map, 3, h.mapLength);
            // Map entries are stored blue, green, red, hence the reversed byte order in the call.
            for (uint32_t i = 0; i < h.mapLength; ++i) SetPaletteColor(i, map[3 * i + 2], map[3 * i + 1], map[3 * i]);
        }
        // Done after the map is read, so a grey image gets the grey ramp even if the file brings a
        // map.
        if (h.imageType == 3 || h.imageType == 11) SetGreyPalette();

        const bool topDown = h.descriptor & 0x20;
        const uint32_t bytesPerValue = (h.depth + 7) / 8;
        const uint32_t outBytes = h.depth == 8 ? 1 : 3;
        // 255 is free as the marker: at least one pixel of a packet is used before the split, so a
        // carried run is at most 254.
        int32_t carried = 255;  // header of a packet going on into the next row, 255: none
        int32_t valuePosition = -1;
        // Kept outside readValue because the run loop below still needs the alpha byte in
        // value[3].
        uint8_t value[4];
        auto readValue = [&](uint8_t* target, int32_t x, int32_t fileRow) {
            // A value cut off by the end of the file becomes zeros, so the pixel turns black or
            // takes index 0.
            if (file->Read(value, 1, bytesPerValue) != bytesPerValue) std::memset(value, 0, sizeof value);
            if (h.depth == 8) {
                target[0] = value[0];
            } else if (h.depth == 15 || h.depth == 16) {
                const uint32_t w = uint32_t(value[0]) | uint32_t(value[1]) << 8;
                // Five bits per colour, moved to the top of each byte: 0x7C00 gives red 248 with
                // green and blue 0. The highest bit is ignored.
                target[0] = uint8_t((w & 0x1F) << 3);
                target[1] = uint8_t((w >> 2) & 0xF8);
                target[2] = uint8_t((w >> 7) & 0xF8);
            } else {
                target[0] = value[0], target[1] = value[1], target[2] = value[2];
                if (h.depth == 32) AlphaSet(x, fileRow, value[3]);
            }
        };
        for (int32_t y = 0; y < h.height; ++y) {
            if (info.escape) throw TgaFailure{"Cancelled"};
            if (file->AtEnd()) throw TgaFailure{"corrupted TGA"};
            // Rows are kept bottom-up, so row 0 of a top-down file with 10 rows goes to row 9.
            const int32_t target = topDown ? h.height - 1 - y : y;
            uint8_t* row = GetRow(target);
            int32_t x = 0;
            while (x < h.width) {
                if (!rle) {
                    readValue(row + size_t(x) * outBytes, x, y);
                    ++x;
                    continue;
                }
                int32_t header = carried;
                carried = 255;
                if (header == 255) {
                    header = file->GetChar();
                    if (header < 0) throw TgaFailure{"corrupted TGA"};
                } else if (valuePosition >= 0 && (header & 0x80)) {
                    // The rest of a run needs its value again, so the file goes back to where that
                    // value starts.
                    file->Seek(valuePosition, 0);
                }
                int32_t count;
                if (header & 0x80) {
                    // 0x80 stands for a run of 1, so 0x87 gives 135 - 127 = 8 pixels.
                    count = header - 127;
                    valuePosition = file->Tell();
                    if (x + count > h.width) {
                        // Rebuilds a packet header for the pixels that do not fit. With width 10
                        // and x = 7, a run of 8 puts 3 here and carries 128 + 4 = 132, which
                        // decodes to the other 5 in the next row.
                        carried = 128 + (count - (h.width - x) - 1);
                        count = h.width - x;
                    }
                    uint8_t pixel[3];
                    readValue(pixel, x, y);
                    for (int32_t i = 0; i < count; ++i) {
                        std::memcpy(row + size_t(x + i) * outBytes, pixel, outBytes);
                        if (h.depth == 32) AlphaSet(x + i, y, value[3]);
                    }
                } else {
                    count = header + 1;
                    if (x + count > h.width) {
                        // The same split for a raw packet, without the run bit: 8 values with room
                        // for 3 carry 4, which means 5 more. They follow in the file, so no seek
                        // is needed.
                        carried = count - (h.width - x) - 1;
                        count = h.width - x;
                    }
                    for (int32_t i = 0; i < count; ++i) readValue(row + size_t(x + i) * outBytes, x + i, y);
                }
                x += count;
            }
        }
        if (h.descriptor & 0x10) FlipHorizontal();
        // Alpha values went to file row y; the pixels of a top-down file to row height - 1 - y.
        if (topDown && h.depth == 32) AlphaFlip();
        return true;
    } catch (const TgaFailure& failure) {
        // The image is not cleared here, so after a failure it can hold the rows decoded so far.
        SetLastError(failure.message);
        return false;
    }
}

bool PicImageTGA::Encode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    if (CheckNullImage()) return false;
    if (GetBpp() < 8) {
        SetLastError("Bit depth must be 8 or 24");
        return false;
    }
    const bool paletted = GetBpp() == 8;
    const bool withAlpha = !paletted && alpha;
    // Bytes left at zero matter too: the descriptor stays 0, which means left to right and
    // bottom-up, the order in which the rows are written.
    uint8_t h[18] = {};
    h[1] = GetPalette() ? 1 : 0;
    h[2] = paletted ? 1 : 2;
    if (paletted) h[5] = 0, h[6] = 1, h[7] = 24;  // 256 entries of 24 bits
    h[12] = uint8_t(GetWidth()), h[13] = uint8_t(GetWidth() >> 8);
    h[14] = uint8_t(GetHeight()), h[15] = uint8_t(GetHeight() >> 8);
    h[16] = uint8_t(withAlpha ? 32 : GetBpp());
    bool ok = file->Write(h, 1, 18) == 18;
    if (paletted)
        for (uint32_t i = 0; i < 256 && ok; ++i) {
            const RGBQuad c = GetPaletteColor(i);
            const uint8_t entry[3] = {c.blue, c.green, c.red};
            ok = file->Write(entry, 1, 3) == 3;
        }
    // Used for rows with alpha, where colour and alpha from separate planes are merged into 4
    // bytes per pixel.
    std::vector<uint8_t> line(size_t(GetWidth()) * 4);
    for (int32_t y = 0; y < int32_t(GetHeight()) && ok; ++y) {
        if (withAlpha) {
            const uint8_t* row = GetRow(y);
            for (uint32_t x = 0; x < GetWidth(); ++x) {
                std::memcpy(line.data() + 4 * x, row + 3 * x, 3);
                line[4 * x + 3] = AlphaGet(int32_t(x), y);
            }
            ok = file->Write(line.data(), 1, line.size()) == line.size();
        } else {
            // Counts the pixel bytes alone, so any padding at the end of a row stays out of the
            // file.
            const size_t n = size_t(GetWidth()) * GetBpp() / 8;
            ok = file->Write(GetRow(y), 1, n) == n;
        }
    }
    if (!ok) SetLastError("Write Error in TGA file");
    return ok;
}

}  // namespace PicImage
