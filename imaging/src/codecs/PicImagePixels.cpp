// Palette and pixel access of the image object.
#include <algorithm>
#include <cstring>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

namespace {

// The weights add up to 1024, so the shift by 10 divides by their sum and white stays at 255. Pure
// red gives 306 * 255 = 78030, which shifts down to 76.
int32_t luminance(RGBQuad c) { return (306 * c.red + 601 * c.green + 117 * c.blue) >> 10; }

}  // namespace

// The colour table lies directly behind the header in the bitmap block. A null result means no
// bitmap or no palette, and the methods here rely on that to tell indexed images from 24-bit ones.
RGBQuad* PicImage::GetPalette() const {
    if (!dib || header.clrUsed == 0) return nullptr;
    return reinterpret_cast<RGBQuad*>(dib + sizeof(BitmapInfoHeader));
}

RGBQuad PicImage::GetPaletteColor(uint32_t index) const {
    const RGBQuad* palette = GetPalette();
    if (!palette || index >= header.clrUsed) return RGBQuad{};
    return palette[index];
}

// The outputs are written only when the result is true; otherwise the caller's values stay
// untouched.
bool PicImage::GetPaletteColor(uint32_t index, uint8_t* red, uint8_t* green, uint8_t* blue) const {
    const RGBQuad* palette = GetPalette();
    if (!palette || index >= header.clrUsed) return false;
    *red = palette[index].red;
    *green = palette[index].green;
    *blue = palette[index].blue;
    return true;
}

// RGBQuad is ordered blue, green, red, reserved. The reserved byte becomes 0 here, so palette
// alpha has to be set after the colours.
void PicImage::SetPaletteColor(uint32_t index, uint8_t red, uint8_t green, uint8_t blue) {
    SetPaletteColor(index, RGBQuad{blue, green, red, 0});
}

// An index beyond the palette is ignored without notice. A change makes the colour remembered by
// GetNearestIndex stale, so the cache is dropped, as in the other palette setters.
void PicImage::SetPaletteColor(uint32_t index, RGBQuad colour) {
    RGBQuad* palette = GetPalette();
    if (!palette || index >= header.clrUsed) return;
    palette[index] = colour;
    info.lastColorValid = false;
}

// Red is in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
void PicImage::SetPaletteColor(uint32_t index, uint32_t packedRGB) {
    SetPaletteColor(index, uint8_t(packedRGB), uint8_t(packedRGB >> 8), uint8_t(packedRGB >> 16));
}

void PicImage::SetPalette(uint32_t n, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
    RGBQuad* palette = GetPalette();
    if (!palette || !red || !green || !blue) return;
    n = std::min(n, header.clrUsed);
    for (uint32_t i = 0; i < n; ++i) palette[i] = RGBQuad{blue[i], green[i], red[i], 0};
    info.lastColorValid = false;
}

void PicImage::SetPaletteRGB(uint32_t n, const uint8_t* rgb) {
    RGBQuad* palette = GetPalette();
    if (!palette || !rgb) return;
    n = std::min(n, header.clrUsed);
    for (uint32_t i = 0; i < n; ++i) palette[i] = RGBQuad{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    info.lastColorValid = false;
}

void PicImage::SetPalette(const RGBQuad* colours, uint32_t n) {
    RGBQuad* palette = GetPalette();
    if (!palette || !colours) return;
    // Copies whole entries of 4 bytes, so unlike the other setters this one also takes over the
    // reserved bytes, and with them any palette alpha.
    std::memcpy(palette, colours, 4 * std::min(n, header.clrUsed));
    info.lastColorValid = false;
}

void PicImage::SetGreyPalette() {
    RGBQuad* palette = GetPalette();
    // At least two entries are needed, as the step divides by the count less one. Sixteen entries
    // give a step of 17 and greys from 0 to 255; 256 entries give a step of 1, so each index
    // equals its grey.
    if (!palette || header.clrUsed < 2) return;
    const uint32_t step = 255 / (header.clrUsed - 1);
    for (uint32_t i = 0; i < header.clrUsed; ++i) {
        const uint8_t v = uint8_t(i * step);
        palette[i] = RGBQuad{v, v, v, 0};
    }
    info.lastColorValid = false;
}

void PicImage::SetStandardPalette() {
    RGBQuad* palette = GetPalette();
    if (!palette) return;
    // The VGA order (blue, green, cyan, red, ...), dim colours at 128, grey at 192.
    static const uint8_t kVga[16][3] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},     {0, 128, 128},
                                        {128, 0, 0},     {128, 0, 128}, {128, 128, 0},   {192, 192, 192},
                                        {128, 128, 128}, {0, 0, 255},   {0, 255, 0},     {0, 255, 255},
                                        {255, 0, 0},     {255, 0, 255}, {255, 255, 0},   {255, 255, 255}};
    if (header.clrUsed == 2) {
        palette[0] = RGBQuad{0, 0, 0, 0};
        palette[1] = RGBQuad{255, 255, 255, 0};
    } else {
        // With 256 entries the 16 VGA colours come first, the cube of 6 * 6 * 6 = 216 colours
        // takes indices 16 to 231, and 24 greys fill up the rest. The cube's steps are 51 apart,
        // from 0 to 255. A palette of 16 entries ends after the VGA colours.
        const uint32_t n = std::min(header.clrUsed, 16u);
        for (uint32_t i = 0; i < n; ++i) palette[i] = RGBQuad{kVga[i][2], kVga[i][1], kVga[i][0], 0};
        uint32_t i = 16;
        for (uint32_t r = 0; r < 6 && i < header.clrUsed; ++r)
            for (uint32_t g = 0; g < 6; ++g)
                for (uint32_t b = 0; b < 6; ++b)
                    palette[i++] = RGBQuad{uint8_t(51 * b), uint8_t(51 * g), uint8_t(51 * r), 0};
        // Greys between the cube's own grey steps.
        for (uint32_t k = 1; i < header.clrUsed; ++k) {
            // For 256 entries k runs from 1 to 24, which gives greys from 10 to 244; black and
            // white are already in the table.
            const uint8_t v = uint8_t(k * 255 / 25);
            palette[i++] = RGBQuad{v, v, v, 0};
        }
    }
    info.lastColorValid = false;
}

// True only if each entry's grey equals its index, so that pixel values can be read directly as
// grey levels. A black and white palette of two entries does not qualify, because entry 1 is 255
// and not 1.
bool PicImage::IsGreyScale() const {
    const RGBQuad* palette = GetPalette();
    if (!palette) return false;
    for (uint32_t i = 0; i < header.clrUsed; ++i)
        if (palette[i].blue != i || palette[i].green != i || palette[i].red != i) return false;
    return true;
}

// Finds the palette entry with the smallest squared distance in red, green and blue. The last
// answer is remembered, which saves the search when neighbouring pixels share a colour; code that
// changes the palette must therefore clear lastColorValid.
uint8_t PicImage::GetNearestIndex(RGBQuad colour) {
    const RGBQuad* palette = GetPalette();
    if (!palette) return 0;
    if (info.lastColorValid && info.lastColor == colour) return info.lastColorIndex;
    // When clrImportant is set, the search stops there, so colours are not matched to entries that
    // count as unused.
    const uint32_t n = header.clrImportant ? std::min(header.clrImportant, header.clrUsed) : header.clrUsed;
    // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first entry
    // always replaces it. The strict comparison lets the lowest index win a tie.
    int32_t best = 200000;
    uint32_t index = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t db = palette[i].blue - colour.blue;
        const int32_t dg = palette[i].green - colour.green;
        const int32_t dr = palette[i].red - colour.red;
        const int32_t distance = db * db + dg * dg + dr * dr;
        if (distance < best) {
            best = distance;
            index = i;
            if (distance == 0) break;
        }
    }
    info.lastColor = colour;
    info.lastColorIndex = uint8_t(index);
    info.lastColorValid = true;
    return uint8_t(index);
}

// The caller must have checked the position and the palette. Within a byte the leftmost pixel
// takes the highest bits: at 4 bits, x = 5 is the low half of byte 2, and at 1 bit, x = 10 is bit
// 5 of byte 1. Other depths give 0.
uint8_t PicImage::GetPixelIndexUnchecked(int32_t x, int32_t y) const {
    const uint8_t* row = info.pixels + size_t(y) * info.effectiveWidth;
    switch (header.bitCount) {
        case 8: return row[x];
        case 4: {
            const uint8_t byte = row[x >> 1];
            return x & 1 ? byte & 15 : byte >> 4;
        }
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        default: return 0;
    }
}

uint8_t PicImage::GetPixelIndex(int32_t x, int32_t y) const {
    if (!dib || header.clrUsed == 0) return 0;
    if (!IsInside(x, y)) {
        if (info.transparentIndex >= 0) return uint8_t(info.transparentIndex);
        return info.pixels[0];
    }
    return GetPixelIndexUnchecked(x, y);
}

// Pixels that share a byte keep their values, since only the bits of this one are replaced. At 4
// bits, writing 10 at x = 5 turns a byte of 0x37 into 0x3A. At 1 bit any index other than 0 sets
// the bit.
void PicImage::SetPixelIndexUnchecked(int32_t x, int32_t y, uint8_t index) {
    uint8_t* row = info.pixels + size_t(y) * info.effectiveWidth;
    switch (header.bitCount) {
        case 8: row[x] = index; break;
        case 4: {
            uint8_t& byte = row[x >> 1];
            byte = x & 1 ? uint8_t((byte & 0xF0) | (index & 15)) : uint8_t((byte & 0x0F) | (index & 15) << 4);
            break;
        }
        case 1: {
            const uint8_t mask = uint8_t(0x80 >> (x & 7));
            uint8_t& byte = row[x >> 3];
            byte = index ? byte | mask : byte & uint8_t(~mask);
            break;
        }
        default: break;
    }
}

void PicImage::SetPixelIndex(int32_t x, int32_t y, uint8_t index) {
    if (!dib || header.clrUsed == 0 || !IsInside(x, y)) return;
    SetPixelIndexUnchecked(x, y, index);
}

RGBQuad PicImage::GetPixelColorUnchecked(int32_t x, int32_t y) const {
    RGBQuad colour;
    if (header.clrUsed) {
        colour = GetPaletteColor(GetPixelIndexUnchecked(x, y));
    } else {
        const uint8_t* p = info.pixels + size_t(y) * info.effectiveWidth + size_t(x) * 3;
        colour = RGBQuad{p[0], p[1], p[2], 0};
    }
    // The alpha plane has one byte per pixel and no row padding, so it is addressed by the width
    // and not by the stride. Its value takes precedence over the palette's reserved byte.
    if (alpha) colour.reserved = alpha[size_t(y) * uint32_t(header.width) + size_t(x)];
    return colour;
}

// A position outside the image gives the transparent colour if one is set, from the palette below
// 24 bits and from transparentColor otherwise. Failing that it gives the pixel at 0, 0, or
// transparentColor when there is no bitmap.
RGBQuad PicImage::GetPixelColor(int32_t x, int32_t y, bool withAlpha) const {
    if (dib && IsInside(x, y)) {
        RGBQuad colour;
        if (header.clrUsed) {
            colour = GetPaletteColor(GetPixelIndexUnchecked(x, y));
        } else {
            const uint8_t* p = info.pixels + size_t(y) * info.effectiveWidth + size_t(x) * 3;
            // The reserved byte is taken from the transparent colour so that IsTransparent, which
            // compares the whole entry, is decided by the three colours alone.
            colour = RGBQuad{p[0], p[1], p[2], info.transparentColor.reserved};
        }
        if (withAlpha && alpha) colour.reserved = AlphaGet(x, y);
        return colour;
    }
    if (info.transparentIndex >= 0) {
        if (header.bitCount < 24) return GetPaletteColor(uint32_t(info.transparentIndex));
        return info.transparentColor;
    }
    if (dib) return GetPixelColor(0, 0, true);
    return info.transparentColor;
}

void PicImage::SetPixelColor(int32_t x, int32_t y, uint32_t packedRGB) {
    SetPixelColor(x, y, RGBQuad{uint8_t(packedRGB >> 16), uint8_t(packedRGB >> 8), uint8_t(packedRGB), 0}, false);
}

void PicImage::SetPixelColor(int32_t x, int32_t y, RGBQuad colour, bool setAlpha) {
    if (!dib || !IsInside(x, y)) return;
    SetPixelColorUnchecked(x, y, colour, setAlpha);
}

// On an indexed image the colour is replaced by its nearest palette entry, so reading the pixel
// back can give a different colour. The position must already have been checked.
void PicImage::SetPixelColorUnchecked(int32_t x, int32_t y, RGBQuad colour, bool setAlpha) {
    if (header.clrUsed) {
        SetPixelIndexUnchecked(x, y, GetNearestIndex(colour));
    } else {
        uint8_t* p = info.pixels + size_t(y) * info.effectiveWidth + size_t(x) * 3;
        p[0] = colour.blue;
        p[1] = colour.green;
        p[2] = colour.red;
    }
    if (setAlpha) AlphaSet(x, y, colour.reserved);
}

// A transparent index or colour takes precedence over the alpha plane, which is consulted only
// when none is set. With an alpha plane alone, positions outside the image count as transparent.
bool PicImage::IsTransparent(int32_t x, int32_t y) const {
    if (!dib) return false;
    if (info.transparentIndex >= 0) {
        if (header.bitCount == 24) {
            const RGBQuad c = GetPixelColor(x, y, false);
            return c == info.transparentColor;
        }
        return GetPixelIndex(x, y) == info.transparentIndex;
    }
    if (alpha) return !IsInside(x, y) || AlphaGet(x, y) == 0;
    return false;
}

// Exchanges two palette entries and renumbers the pixels to match, so the picture looks the same.
// A second call with the same arguments undoes the first. It visits each pixel of the image, and
// does nothing if either index lies beyond the palette.
void PicImage::SwapIndex(uint8_t a, uint8_t b) {
    RGBQuad* palette = GetPalette();
    if (!palette || a >= header.clrUsed || b >= header.clrUsed) return;
    std::swap(palette[a], palette[b]);
    for (int32_t y = 0; y < header.height; ++y)
        for (int32_t x = 0; x < header.width; ++x) {
            const uint8_t index = GetPixelIndexUnchecked(x, y);
            if (index == a) SetPixelIndexUnchecked(x, y, b);
            else if (index == b) SetPixelIndexUnchecked(x, y, a);
        }
    info.lastColorValid = false;
}

void PicImage::SwapRedBlue() {
    if (!dib) return;
    // On an indexed image the colours live in the palette alone, so the pixels need no change.
    if (RGBQuad* palette = GetPalette()) {
        for (uint32_t i = 0; i < header.clrUsed; ++i) std::swap(palette[i].red, palette[i].blue);
        info.lastColorValid = false;
        return;
    }
    // Limits the work to real pixels; padding at the end of a row is left alone.
    const uint32_t rowBytes = std::min(info.effectiveWidth, uint32_t(header.width) * 3);
    for (int32_t y = 0; y < header.height; ++y) {
        uint8_t* row = GetRow(y);
        for (uint32_t i = 0; i + 3 <= rowBytes; i += 3) std::swap(row[i], row[i + 2]);
    }
}

// Zero means that all entries count, and values above 256 are treated the same way. Smaller values
// are capped at what the depth can address, so 20 becomes 16 at 4 bits. The header exists both as
// a member and inside the bitmap block, and the two must agree. The cached match is dropped
// because the search range has changed.
void PicImage::SetImportantColors(uint32_t n) {
    if (n == 0 || n > 256) n = 0;
    else if (header.bitCount == 1) n = std::min(n, 2u);
    else if (header.bitCount == 4) n = std::min(n, 16u);
    header.clrImportant = n;
    if (dib) reinterpret_cast<BitmapInfoHeader*>(dib)->clrImportant = n;
    info.lastColorValid = false;
}

// Points at the blue byte of a pixel. Indexed images give null, since their pixels may share a
// byte.
uint8_t* PicImage::GetPixelPointer(int32_t x, int32_t y) const {
    if (!dib || header.clrUsed || !IsInside(x, y)) return nullptr;
    return info.pixels + size_t(y) * info.effectiveWidth + size_t(x) * 3;
}

uint8_t PicImage::GetPixelGray(int32_t x, int32_t y) const { return uint8_t(luminance(GetPixelColor(x, y, true))); }

// The reserved bytes are not compared, so palettes that differ only in alpha count as equal. Two
// images without palettes do not.
bool PicImage::IsSamePalette(const PicImage& other) const {
    const RGBQuad* a = GetPalette();
    const RGBQuad* b = other.GetPalette();
    if (!a || !b || header.clrUsed != other.header.clrUsed) return false;
    for (uint32_t i = 0; i < header.clrUsed; ++i)
        if (a[i].blue != b[i].blue || a[i].green != b[i].green || a[i].red != b[i].red) return false;
    return true;
}

// Negative when a is the brighter one, so sorting by it puts bright colours first.
int32_t PicImage::CompareLuminance(RGBQuad a, RGBQuad b) { return luminance(b) - luminance(a); }

}  // namespace PicImage
