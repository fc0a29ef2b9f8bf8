/*
 * Reads and writes PCX pictures, whose lines are stored top first, plane after plane, in a byte
 * run-length code. Decode checks the header, expands the whole body into one buffer, settles the
 * palette and then unpacks each line into the bottom-up rows of the image. Encode goes the
 * opposite way: it writes the header, packs every plane line into a body in memory, adds the
 * 256-colour map where needed and writes that in one go. Failures in Decode travel as PcxFailure
 * to a single handler that sets the error text.
 */
#include "imaging/codecs/PicImagePCX.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/PicFile.h"

namespace PicImage {

namespace {

// PCX header, 128 bytes little-endian: manufacturer (10), version,
// encoding (1), bits per pixel per plane, Xmin, Ymin, Xmax, Ymax,
// horizontal and vertical resolution, 16-colour map (48), reserved,
// planes, bytes per plane line, palette type, filler (58).
constexpr size_t kHeaderSize = 128;

uint16_t pcxLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void pcxPut16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

// Thrown and caught inside Decode, so the buffers are released by unwinding. The pointer is not
// owned; it refers to string literals.
struct PcxFailure {
    const char* message;
};

}  // namespace



PicImagePCX::PicImagePCX() : PicImage(FormatPCX) {}

bool PicImagePCX::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    try {
        // Zeroed because only an empty read is refused here; fields beyond a short read then hold
        // 0.
        uint8_t h[kHeaderSize] = {};
        if (file->Read(h, 1, kHeaderSize) == 0) throw PcxFailure{"Can't read PCX image"};
        if (h[0] != 10) throw PcxFailure{"Error: Not a PCX file"};
        if (h[2] != 1) throw PcxFailure{"PCX file has unknown encoding scheme"};
        const uint32_t bits = h[3], planes = h[65], bytesPerLine = pcxLe16(h + 66);
        // The maximum is inclusive, hence the + 1: 0 to 639 is 640 pixels. A maximum below the
        // minimum can give zero or less, which the size check further down refuses.
        const int32_t width = int32_t(pcxLe16(h + 8)) - pcxLe16(h + 4) + 1;
        const int32_t height = int32_t(pcxLe16(h + 10)) - pcxLe16(h + 6) + 1;
        info.xDpi = pcxLe16(h + 12);
        info.yDpi = pcxLe16(h + 14);
        if (info.escape == -1) {
            SetHeaderSize(width, height);
            info.type = FormatPCX;
            return true;
        }
        if (planes > 4) throw PcxFailure{"Can't handle image with more than 4 planes"};
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8) throw PcxFailure{"corrupted PCX"};
        // Rows shorter than the width needs cannot be unpacked without reading past them.
        const uint64_t bitsPerLine = uint64_t(bytesPerLine) * 8;
        // Example: 10 pixels at 1 bit need 10 bits, so a line of 1 byte is refused and one of 2
        // bytes passes. The unpacking loops index by width and depend on this.
        if (width <= 0 || height <= 0 || planes == 0 || bits == 0 || (planes == 1 && bitsPerLine < uint64_t(width) * bits) ||
            (planes > 1 && bits == 1 && bitsPerLine < uint64_t(width)) ||
            (planes >= 3 && bits == 8 && bytesPerLine < uint32_t(width)))
            throw PcxFailure{"corrupted PCX"};
        // Three or four planes of 8 bits become a 24-bit picture, with a fourth plane going to
        // alpha, and four planes of 1 bit become 16 colours.
        uint32_t bpp = bits;
        if (planes >= 3 && bits == 8) bpp = 24;
        else if (planes == 4 && bits == 1) bpp = 4;
        if (info.escape) throw PcxFailure{"Cancelled"};
        // Computed in 64 bits, since the product of these header fields can exceed 32.
        const uint64_t total = uint64_t(bytesPerLine) * planes * uint64_t(height);
        if (total > PICIMAGE_MAX_MEMORY) throw PcxFailure{"corrupted PCX"};
        // Two bytes of data give at most 63: a file too short for its rows is
        // refused before the picture is made.
        const int64_t remaining = int64_t(file->Size()) - file->Tell();
        // With 100 bytes left the limit is 32 * 102 = 3264 decoded bytes; 32 is 63 / 2 rounded up.
        if (total > 32 * uint64_t(std::max<int64_t>(remaining, 0) + 2)) throw PcxFailure{"corrupted PCX"};
        if (!Create(bpp, uint32_t(width), uint32_t(height), FormatPCX)) return false;
        if (planes == 4 && bits == 8) AlphaCreate();

        std::vector<uint8_t> data(total);
        // The body is expanded as one stream, so a run may cross from one plane or line into the
        // next.
        for (uint64_t at = 0; at < total;) {
            const int32_t code = file->GetChar();
            if (code < 0) throw PcxFailure{"corrupted PCX"};
            // Both top bits set mark a run: 0xC5 followed by 0x10 gives five bytes of 0x10. Other
            // bytes stand for themselves.
            if ((code & 0xC0) != 0xC0) {
                data[at++] = uint8_t(code);
                continue;
            }
            const uint32_t count = uint32_t(code & 0x3F);
            const int32_t value = file->GetChar();
            if (value < 0) throw PcxFailure{"corrupted PCX"};
            // Tested against the space left before the fill, which keeps memset inside data. A
            // count of 0 passes and writes nothing.
            if (count > total - at) throw PcxFailure{"repeat count spans end of image"};
            std::memset(data.data() + at, value, count);
            at += count;
        }

        RGBQuad palette[256] = {};
        // The file stores red, green, blue while RGBQuad starts with blue, so the offsets run
        // backwards.
        for (int i = 0; i < 16; ++i) palette[i] = RGBQuad{h[16 + 3 * i + 2], h[16 + 3 * i + 1], h[16 + 3 * i], 0};
        if (bits == 8 && planes == 1) {
            // The loop above stops exactly at total, so the marker has to be the very next byte of
            // the file.
            if (file->GetChar() != 12) throw PcxFailure{"bad color map signature"};
            uint8_t map[768] = {};
            file->Read(map, 1, sizeof map);
            for (int i = 0; i < 256; ++i) palette[i] = RGBQuad{map[3 * i + 2], map[3 * i + 1], map[3 * i], 0};
        } else if (bits == 1 && planes == 1) {
            // For one plane of 1 bit the header's colour map is ignored in favour of fixed black
            // and white.
            palette[0] = RGBQuad{0, 0, 0, 0};
            palette[1] = RGBQuad{255, 255, 255, 0};
        }
        if (GetNumColors()) SetPalette(palette, GetNumColors());

        // One entry per pixel; the size check ensures that bitsPerLine is at least width for the
        // layouts unpacked here.
        std::vector<uint8_t> indices(bitsPerLine + 8);
        for (int32_t y = 0; y < height; ++y) {
            if (info.escape) throw PcxFailure{"Cancelled"};
            // The first line in the file is the top of the picture, which is the highest row
            // index.
            const int32_t target = height - 1 - y;
            const uint8_t* line = data.data() + size_t(y) * bytesPerLine * planes;
            uint8_t* row = GetRow(target);
            if (planes >= 3 && bits == 8) {
                for (int32_t x = 0; x < width; ++x) {
                    // The planes of a line lie bytesPerLine apart in the order red, green, blue,
                    // alpha.
                    row[3 * x + 2] = line[x];
                    row[3 * x + 1] = line[bytesPerLine + x];
                    row[3 * x] = line[2 * bytesPerLine + x];
                    if (planes == 4) AlphaSet(x, target, line[3 * bytesPerLine + x]);
                }
                continue;
            }
            if (planes == 1) {
                // PCX_UnpackPixels: 8 bits copied, smaller ones taken from the top bits first.
                for (int32_t x = 0; x < width; ++x) {
                    // Example with 2 bits and x = 5: bit is 10, so byte 1 is shifted right by 8 -
                    // 2 - 2 = 4 and masked with 3.
                    const uint64_t bit = uint64_t(x) * bits;
                    indices[x] = uint8_t((line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
                }
            } else {
                // Several planes are combined only at 1 bit each; two planes of 8 bits, for
                // instance, end here.
                if (bits != 1) throw PcxFailure{"PCX_PlanesToPixels: more than 4 planes or more than 1 bit per pixel"};
                // PCX_PlanesToPixels: plane i gives bit i of each index.
                std::fill(indices.begin(), indices.end(), 0);
                // A pixel set in planes 0 and 2 gets index 1 + 4 = 5. The bits are only ORed in,
                // so the buffer is cleared for every line.
                for (uint32_t plane = 0; plane < planes; ++plane)
                    for (int32_t x = 0; x < width; ++x)
                        if (line[plane * bytesPerLine + uint32_t(x) / 8] & (0x80 >> (x % 8))) indices[x] |= uint8_t(1 << plane);
            }
            for (int32_t x = 0; x < width; ++x) SetPixelIndexUnchecked(x, target, indices[x]);
        }
        return true;
    } catch (const PcxFailure& failure) {
        SetLastError(failure.message);
        return false;
    }
}

namespace {

// Runs of up to 63 equal bytes as 0xC0 | count and the value; a lone
// value below 0xC0 stands for itself.
void packLine(const uint8_t* values, size_t n, std::vector<uint8_t>& out) {
    // The bytes 5, 5, 5, 0xC1 become 0xC3 5 0xC1 0xC1. A single value from 0xC0 up needs its own
    // count byte, or a reader would take it for one. A run of 100 is split into 63 and 37.
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 63 && values[i + run] == values[i]) ++run;
        if (run > 1 || values[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
        out.push_back(values[i]);
        i += run;
    }
}

}  // namespace

bool PicImagePCX::Encode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    if (CheckNullImage()) return false;
    const uint32_t width = GetWidth(), height = GetHeight(), bpp = GetBpp();
    uint8_t h[kHeaderSize] = {};
    h[0] = 10, h[1] = 5, h[2] = 1;
    // Stored as inclusive maxima, so 640 pixels give 639; the minima stay 0 from the cleared
    // header.
    pcxPut16(h + 8, width - 1);
    pcxPut16(h + 10, height - 1);
    pcxPut16(h + 12, uint32_t(info.xDpi));
    pcxPut16(h + 14, uint32_t(info.yDpi));
    if (!GetPalette()) pcxPut16(h + 68, 1);
    uint32_t bits, planes, bytesPerLine;
    // From 8 bits per pixel up, each plane holds whole bytes: one of indices, or three colours
    // plus alpha if present. Below that, each plane holds one bit of the index.
    if (bpp >= 8) {
        bits = 8;
        planes = GetPalette() ? 1 : alpha ? 4 : 3;
        bytesPerLine = width;
    } else {
        bits = 1;
        planes = GetNumColors() == 16 ? 4 : 1;
        bytesPerLine = (width + 7) / 8;
        if (planes == 1) {
            h[19] = h[20] = h[21] = 255;  // entry 0 black, entry 1 white
        } else {
            for (uint32_t i = 0; i < 16; ++i) {
                const RGBQuad c = GetPaletteColor(i);
                h[16 + 3 * i] = c.red, h[17 + 3 * i] = c.green, h[18 + 3 * i] = c.blue;
            }
        }
    }
    // Line lengths are kept even, so 5 bytes become 6. The packing below must produce exactly this
    // many bytes per plane, or Decode would read the following lines shifted.
    if (bytesPerLine & 1) ++bytesPerLine;
    h[3] = uint8_t(bits);
    h[65] = uint8_t(planes);
    pcxPut16(h + 66, bytesPerLine);
    if (file->Write(h, 1, kHeaderSize) != kHeaderSize) {
        SetLastError("cannot write PCX header");
        return false;
    }
    // A 1-bit image whose entry 0 is the brighter one is stored inverted: 0 is black in PCX.
    const bool invert = bpp == 1 && CompareLuminance(GetPaletteColor(0), GetPaletteColor(1)) < 0;
    std::vector<uint8_t> body;
    std::vector<uint8_t> values(size_t(bytesPerLine) * 8 + 8);
    // Starts at the highest row, the top of the picture, mirroring the flip in Decode.
    for (int32_t y = int32_t(height) - 1; y >= 0; --y) {
        if (bits == 8) {
            for (uint32_t plane = 0; plane < planes; ++plane) {
                for (uint32_t x = 0; x < width; ++x) {
                    if (planes == 1) {
                        values[x] = GetPixelIndex(int32_t(x), y);
                        continue;
                    }
                    const RGBQuad c = GetPixelColor(int32_t(x), y, false);
                    values[x] = plane == 0 ? c.red : plane == 1 ? c.green : plane == 2 ? c.blue : AlphaGet(int32_t(x), y);
                }
                // Each plane line is packed by itself, so no run crosses into the next. For an odd
                // width the 0 that follows is the padding byte and decodes as itself.
                packLine(values.data(), width, body);
                if (width & 1) body.push_back(0);
            }
        } else {
            for (uint32_t plane = 0; plane < planes; ++plane) {
                std::fill(values.begin(), values.end(), 0);
                for (uint32_t x = 0; x < width; ++x) {
                    uint8_t index = GetPixelIndex(int32_t(x), y);
                    if (invert) index ^= 1;
                    // Index 5 sets a bit in planes 0 and 2; pixel 10 goes to byte 1 under the mask
                    // 0x20.
                    if (index & (1 << plane)) values[x / 8] |= uint8_t(0x80 >> (x % 8));
                }
                // Packs the full line length, so the padding byte is already included.
                packLine(values.data(), bytesPerLine, body);
            }
        }
    }
    // The marker and the 768 colour bytes follow the picture data without run-length coding, where
    // Decode looks for them.
    if (bits == 8 && planes == 1) {
        body.push_back(12);
        for (uint32_t i = 0; i < 256; ++i) {
            const RGBQuad c = GetPaletteColor(i);
            body.insert(body.end(), {c.red, c.green, c.blue});
        }
    }
    if (file->Write(body.data(), 1, body.size()) != body.size()) {
        SetLastError("Write Error in PCX file");
        return false;
    }
    return true;
}

}  // namespace PicImage
