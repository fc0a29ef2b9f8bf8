#include "imaging/codecs/PicImageICO.h"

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

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

PicImageICO::PicImageICO() : PicImage(FormatICO) {}

bool PicImageICO::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    const int32_t start = file->Tell();
    uint8_t directory[6];
    if (file->Read(directory, 1, 6) != 6) return false;
    const uint16_t type = le16(directory + 2), count = le16(directory + 4);
    if (le16(directory) != 0 || (type != 1 && type != 2)) return false;
    info.frameCount = count;
    if (info.frame < 0 || info.frame >= count) return false;
    std::vector<uint8_t> entries(size_t(count) * 16);
    if (file->Read(entries.data(), 1, entries.size()) != entries.size()) return false;
    const uint8_t* e = entries.data() + size_t(info.frame) * 16;
    const IconEntry entry{e[0] ? e[0] : 256u, e[1] ? e[1] : 256u, le32(e + 8), le32(e + 12)};
    if (entry.offset > 0x7FFFFFFF || !file->Seek(start + int32_t(entry.offset), 0)) return false;

    // A PNG body is known by its signature, whatever the entry's size bytes say.
    uint8_t signature[8] = {};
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
        info.frameCount = frames;
        info.type = FormatICO;
        return true;
    }
    if (info.escape == -1) {
        SetHeaderSize(int32_t(entry.width), int32_t(entry.height));
        info.type = FormatICO;
        return true;
    }

    uint8_t raw[40] = {};
    if (file->Read(raw, 1, 40) != 40) return false;
    const uint32_t bitCount = le16(raw + 14), coloursUsed = le32(raw + 32);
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
    const size_t maskRow = (width + 31) / 32 * 4;
    std::vector<uint8_t> mask(maskRow * height);
    if (file->Read(mask.data(), 1, mask.size()) != mask.size()) return true;
    bool allSet = true;
    for (const uint8_t b : mask) allSet &= b == 255;
    if (allSet) {
        info.transparentIndex = 0;
        MakeNegative();
        return true;
    }
    auto masked = [&](uint32_t x, uint32_t y) { return (mask[y * maskRow + x / 8] >> (7 - x % 8)) & 1; };
    bool anyMasked = false;
    for (uint32_t y = 0; y < height && !anyMasked; ++y)
        for (uint32_t x = 0; x < width && !anyMasked; ++x) anyMasked = masked(x, y);
    const bool ownAlpha = bitCount > 24;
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
                ++distinct;
            }
        }
    if (distinct == 1) {
        info.transparentColor = candidate;
        info.transparentIndex = candidateIndex < GetNumColors() ? candidateIndex : 0;
        AlphaDelete();
    }
    if (bitCount <= 8 && GetNumColors()) {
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
