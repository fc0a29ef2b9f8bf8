/*
 * Reads one chosen frame of an icon or cursor container, and writes one or several images into an
 * icon file. Decoding finds the directory entry for info.frame, hands a PNG body to a separate
 * decoder, and otherwise builds the bitmap and turns its one-bit mask into an alpha plane or a
 * transparent index. Encoding of several images runs in passes over one Encode method, first the
 * directory head, then the entries, then the bodies. nextImageOffset carries the position of the
 * next body from entry to entry, so the passes must keep their order.
 */
#include "imaging/codecs/PicImageICO.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/codecs/PicFile.h"

namespace PicImage {

namespace {

// Icon directory: reserved (0), type (1 icon, 2 cursor), count; then 16-byte
// entries: width, height (0 means 256), colours, reserved, planes, bit
// count, bytes in the image, offset from the start of the directory.
struct IconEntry {
    uint32_t width, height, bytes, offset;
};

uint16_t icoLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

PicImageICO::PicImageICO() : PicImage(FormatICO) {}

bool PicImageICO::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    // Entry offsets count from the directory, which need not lie at the start of the file.
    const int32_t start = file->Tell();
    uint8_t directory[6];
    if (file->Read(directory, 1, 6) != 6) return false;
    const uint16_t type = icoLe16(directory + 2), count = icoLe16(directory + 4);
    if (icoLe16(directory) != 0 || (type != 1 && type != 2)) return false;
    info.frameCount = count;
    if (info.frame < 0 || info.frame >= count) return false;
    std::vector<uint8_t> entries(size_t(count) * 16);
    if (file->Read(entries.data(), 1, entries.size()) != entries.size()) return false;
    const uint8_t* e = entries.data() + size_t(info.frame) * 16;
    const IconEntry entry{e[0] ? e[0] : 256u, e[1] ? e[1] : 256u, le32(e + 8), le32(e + 12)};
    if (entry.offset > 0x7FFFFFFF || !file->Seek(start + int32_t(entry.offset), 0)) return false;

    // A PNG body is known by its signature, whatever the entry's size bytes say.
    uint8_t signature[8] = {};
    // The signature check moves the file position, so it is put back for either kind of body.
    const int32_t body = file->Tell();
    const bool png = file->Read(signature, 1, 8) == 8 && std::memcmp(signature, kPngSignature, 8) == 0;
    file->Seek(body, 0);
    if (png) {
        PicImage decoded;
        decoded.CopySettingsFrom(*this);
        const int32_t frames = info.frameCount;
        if (!decoded.Decode(file, FormatPNG)) {
            SetLastError(decoded.GetLastError());
            return false;
        }
        TakeOver(decoded, false);
        // The PNG describes one picture only, so the icon's own frame count and type are set
        // again.
        info.frameCount = frames;
        info.type = FormatICO;
        return true;
    }
    // With escape at -1 the size from the directory is enough, and no pixels are read.
    if (info.escape == -1) {
        SetHeaderSize(int32_t(entry.width), int32_t(entry.height));
        info.type = FormatICO;
        return true;
    }

    // Only the bit count and colour count are used from this header. Its height covers colour and
    // mask rows together, so the size comes from the directory entry.
    uint8_t raw[40] = {};
    if (file->Read(raw, 1, 40) != 40) return false;
    const uint32_t bitCount = icoLe16(raw + 14), coloursUsed = le32(raw + 32);
    if (!Create(bitCount, entry.width, entry.height, FormatICO)) return false;
    const uint32_t width = entry.width, height = entry.height;
    if (GetNumColors()) {
        // "Colours used" beyond the 256-entry table is clamped.
        const uint32_t stored = std::min<uint32_t>(coloursUsed ? coloursUsed : GetNumColors(), 256);
        RGBQuad table[256] = {};
        file->Read(table, 4, stored);
        for (uint32_t i = 0; i < GetNumColors(); ++i) table[i].reserved = 0;
        SetPalette(table, GetNumColors());
    }
    if (bitCount <= 24) {
        file->Read(info.pixels, 1, header.sizeImage);
    } else {
        std::vector<uint8_t> pixels(size_t(4) * width * height);
        file->Read(pixels.data(), 1, pixels.size());
        AlphaCreate();
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = GetRow(int32_t(y));
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = pixels.data() + 4 * (size_t(y) * width + x);
                std::memcpy(row + 3 * x, p, 3);
                AlphaSet(int32_t(x), int32_t(y), p[3]);
            }
        }
    }
    // One bit per pixel, rows filled up to 32 bits: 48 pixels take (48 + 31) / 32 * 4 = 8 bytes.
    const size_t maskRow = (width + 31) / 32 * 4;
    std::vector<uint8_t> mask(maskRow * height);
    // A file that ends before the full mask still gives a picture, just without the mask applied.
    if (file->Read(mask.data(), 1, mask.size()) != mask.size()) return true;
    bool allSet = true;
    for (const uint8_t b : mask) allSet &= b == 255;
    if (allSet) {
        info.transparentIndex = 0;
        MakeNegative();
        return true;
    }
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. Mask rows run in the same
    // order as pixel rows.
    auto masked = [&](uint32_t x, uint32_t y) { return (mask[y * maskRow + x / 8] >> (7 - x % 8)) & 1; };
    bool anyMasked = false;
    for (uint32_t y = 0; y < height && !anyMasked; ++y)
        for (uint32_t x = 0; x < width && !anyMasked; ++x) anyMasked = masked(x, y);
    const bool ownAlpha = bitCount > 24;
    // A plane is made only if something is masked. Where the image brings its own alpha, the mask
    // just forces the masked pixels to 0.
    if (!ownAlpha && anyMasked) AlphaCreate();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (masked(x, y)) AlphaSet(int32_t(x), int32_t(y), 0);
    if (!ownAlpha && !anyMasked) AlphaDelete();

    // One colour under the whole mask: a transparent colour instead of a plane.
    int32_t distinct = 0;
    RGBQuad candidate{};
    uint8_t candidateIndex = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (!masked(x, y)) continue;
            RGBQuad c = GetPixelColor(int32_t(x), int32_t(y), false);
            c.reserved = 0;
            if (distinct == 0) {
                candidate = c;
                candidateIndex = GetPixelIndex(int32_t(x), int32_t(y));
                distinct = 1;
            } else if (!(c == candidate)) {
                // Not a true count: the colours A, B, B give 3, since each is compared with the
                // first only. All that matters below is whether it is exactly 1.
                ++distinct;
            }
        }
    if (distinct == 1) {
        info.transparentColor = candidate;
        info.transparentIndex = candidateIndex < GetNumColors() ? candidateIndex : 0;
        AlphaDelete();
    }
    if (bitCount <= 8 && GetNumColors()) {
        // Masked pixels may share their index with visible ones. They are moved to an index no
        // pixel uses, searched from the top, which can then be transparent without making holes
        // elsewhere. If all indices are taken, the result from above stays.
        std::vector<bool> used(GetNumColors(), false);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) used[GetPixelIndex(int32_t(x), int32_t(y))] = true;
        for (int32_t i = int32_t(GetNumColors()) - 1; i >= 0; --i) {
            if (used[size_t(i)]) continue;
            bool any = false;
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    if (masked(x, y)) SetPixelIndex(int32_t(x), int32_t(y), uint8_t(i)), any = true;
            if (any) info.transparentIndex = i;
            AlphaDelete();
            break;
        }
    }
    return true;
}

}  // namespace PicImage

namespace PicImage {

namespace {

void icoPut16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { icoPut16(p, v), icoPut16(p + 2, v >> 16); }

}  // namespace

bool PicImageICO::Encode(PicFile* file) { return Encode(file, false, 0); }

// The two arguments choose the part to write. Without append, a page count of 0 writes a whole
// one-image file and a larger one only the 6-byte directory head. With append, a count equal to
// info.frameCount writes one entry, a smaller one writes one image body.
bool PicImageICO::Encode(PicFile* file, bool append, int32_t pageCount) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    if (CheckNullImage()) return false;
    if (header.bitCount <= 8 && !GetPalette()) {
        SetLastError("ICO: indexed image without palette");
        return false;
    }
    const uint32_t width = GetWidth(), height = GetHeight();
    const uint32_t maskRow = (width + 31) / 32 * 4;
    const uint32_t maskSize = maskRow * height;
    const bool wideAlpha = alpha && header.clrUsed == 0;
    const uint32_t bitCount = wideAlpha ? 32 : header.bitCount;
    const uint32_t imageSize = wideAlpha ? 4 * width * height : header.sizeImage;
    const uint32_t pages = uint32_t(std::max(pageCount, 1));
    // The first image starts behind the head and all entries: 6 + 16 * 3 = 54 for three images.
    if (!append) nextImageOffset = 6 + 16 * pages;
    // Has to match what the body part writes, as the next entry's offset is built on it. An 8-bit
    // 32 x 32 image with 256 colours takes 40 + 1024 + 1024 + 128 = 2216.
    uint32_t bytes = 40 + 4 * header.clrUsed + imageSize + maskSize;

    // Sizes beyond the entry's byte fields go into a PNG stream.
    const bool png = width > 255 || height > 255;
    std::vector<uint8_t> pngBytes;
    if (png) {
        uint8_t* buffer = nullptr;
        int32_t size = 0;
        // Repeated on each call for such an image, because the entry needs the stream's size and
        // the body, perhaps written by a later call, needs its bytes.
        if (!EncodeToMemory(buffer, size, FormatPNG) || !buffer) return false;
        pngBytes.assign(buffer, buffer + size);
        std::free(buffer);
        bytes = uint32_t(pngBytes.size());
    }

    auto failed = [&] {
        SetLastError("Write Error in ICO file");
        return false;
    };
    if (!append) {
        uint8_t directory[6] = {};
        icoPut16(directory + 2, 1);
        icoPut16(directory + 4, pages);
        if (file->Write(directory, 1, 6) != 6) return failed();
    }
    if ((append && pageCount == info.frameCount) || (!append && pageCount == 0)) {
        uint8_t entry[16] = {};
        entry[0] = png ? 0 : uint8_t(width);
        entry[1] = png ? 0 : uint8_t(height);
        entry[2] = uint8_t(header.clrUsed);  // 256 colours are stored as 0
        icoPut16(entry + 6, bitCount);
        put32(entry + 8, bytes);
        put32(entry + 12, nextImageOffset);
        if (file->Write(entry, 1, 16) != 16) return failed();
        // Only entries move the offset on, so the bodies have to follow in the order of their
        // entries.
        nextImageOffset += bytes;
    }
    if (!((append && pageCount < info.frameCount) || (!append && pageCount == 0))) return true;
    if (png) return file->Write(pngBytes.data(), 1, pngBytes.size()) == pngBytes.size() || failed();

    uint8_t raw[40] = {};
    put32(raw, 40);
    put32(raw + 4, width);
    put32(raw + 8, 2 * height);  // the colour rows and the mask rows
    icoPut16(raw + 12, 1);
    icoPut16(raw + 14, bitCount);
    put32(raw + 20, imageSize);
    if (file->Write(raw, 1, 40) != 40) return failed();
    if (RGBQuad* palette = GetPalette()) {
        std::vector<RGBQuad> stored(palette, palette + header.clrUsed);
        // The transparent entry shows black where the mask lets the screen through.
        if (info.transparentIndex >= 0 && uint32_t(info.transparentIndex) < header.clrUsed)
            stored[size_t(info.transparentIndex)] = RGBQuad{};
        if (file->Write(stored.data(), 4, stored.size()) != stored.size()) return failed();
    }
    if (wideAlpha) {
        std::vector<uint8_t> row(size_t(4) * width);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* p = GetRow(int32_t(y));
            for (uint32_t x = 0; x < width; ++x) {
                std::memcpy(&row[4 * x], p + 3 * x, 3);
                row[4 * x + 3] = AlphaGet(int32_t(x), int32_t(y));
            }
            if (file->Write(row.data(), 1, row.size()) != row.size()) return failed();
        }
    } else if (file->Write(info.pixels, 1, header.sizeImage) != header.sizeImage) {
        return failed();
    }

    const bool paletteAlpha = info.alphaPaletteEnabled && AlphaPaletteIsValid();
    std::vector<uint8_t> mask(maskSize, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const int32_t px = int32_t(x), py = int32_t(y);
            // A one-bit mask can hold full transparency only: a pixel with alpha 128 is not masked
            // by it. The transparent index adds to the alpha test and does not replace it.
            bool through = false;
            if (alpha) through = AlphaGet(px, py) == 0;
            else if (paletteAlpha) through = GetPixelColorUnchecked(px, py).reserved == 0;
            // The transparent index (or colour of a 24-bit image) marks the mask.
            if (info.transparentIndex >= 0) through = through || IsTransparent(px, py);
            // x = 10 sets 0x20 in byte 1, the same bit that Decode tests.
            if (through) mask[y * maskRow + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return file->Write(mask.data(), 1, mask.size()) == mask.size() || failed();
}

bool PicImageICO::EncodeMulti(PicFile* file, PicImage** images, int32_t count) {
    return Encode(file, images, count);
}

bool PicImageICO::Encode(PicFile* file, PicImage** images, int32_t count) {
    if (!checkImageList(file, images, count, "multipage ICO, no images!")) return false;
    // One writer serves all steps, because nextImageOffset has to live on from entry to entry.
    PicImageICO writer;
    auto step = [&](int32_t i, bool append, int32_t pageCount, const char* message) {
        writer.ShareFrom(*images[i]);
        // Set after ShareFrom, since Encode compares the page count with this value to tell an
        // entry from a body.
        writer.info.frameCount = count;
        if (writer.Encode(file, append, pageCount)) return true;
        SetLastError(message);
        return false;
    };
    // For three images the page counts run 3 for the head, 3, 3, 3 for the entries and 0, 1, 2 for
    // the bodies.
    if (!step(0, false, count, "Error writing ICO file header")) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!step(i, true, count, "Error saving ICO image header")) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!step(i, true, i, "Error saving ICO body")) return false;
    return true;
}

}  // namespace PicImage
