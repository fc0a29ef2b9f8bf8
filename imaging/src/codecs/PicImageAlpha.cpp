// The alpha plane of the image object: width x height bytes in the order of
// the pixel rows, 0 transparent .. 255 opaque.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

// Succeeds at once when a plane exists and leaves its bytes alone, so the methods below can call
// it just to make sure there is a plane to write to. A new plane starts fully opaque. The result
// is false without pixel data or when the allocation fails.
bool PicImage::AlphaCreate() {
    if (!alpha && dib) {
        const size_t bytes = size_t(GetWidth()) * GetHeight();
        alpha = static_cast<uint8_t*>(std::malloc(bytes));
        if (alpha) std::memset(alpha, 255, bytes);
    }
    return alpha != nullptr;
}

// The pointer has to go back to null because the other methods take a non-null alpha for a live
// plane. A second call does no harm, as free accepts null.
void PicImage::AlphaDelete() {
    std::free(alpha);
    alpha = nullptr;
}

void PicImage::AlphaClear() {
    if (alpha) std::memset(alpha, 0, size_t(GetWidth()) * GetHeight());
}

void PicImage::AlphaSet(uint8_t level) {
    if (alpha) std::memset(alpha, level, size_t(GetWidth()) * GetHeight());
}

void PicImage::AlphaSet(int32_t x, int32_t y, uint8_t level) {
    if (alpha && IsInside(x, y)) alpha[size_t(y) * GetWidth() + size_t(x)] = level;
}

// Takes the pixel bytes of a picture of equal size as opacities. The plane has no row padding
// while picture rows are reached through GetRow, hence one copy per row. The tests come first so
// that a mismatch creates no plane.
bool PicImage::AlphaSet(const PicImage& grey) {
    if (!grey.IsGreyScale() || grey.GetWidth() != GetWidth() || grey.GetHeight() != GetHeight()) return false;
    if (!AlphaCreate()) return false;
    for (int32_t y = 0; y < header.height; ++y) std::memcpy(alpha + size_t(y) * GetWidth(), grey.GetRow(y), GetWidth());
    return true;
}

uint8_t PicImage::AlphaGet(int32_t x, int32_t y) const {
    // A missing plane and a point outside both read as 0, the same value as a transparent pixel. A
    // caller that must tell these apart has to test for the plane first.
    if (!alpha || !IsInside(x, y)) return 0;
    return alpha[size_t(y) * GetWidth() + size_t(x)];
}

uint8_t* PicImage::AlphaGetPointer(int32_t x, int32_t y) const {
    if (!alpha || !IsInside(x, y)) return nullptr;
    return alpha + size_t(y) * GetWidth() + size_t(x);
}

void PicImage::AlphaInvert() {
    if (!alpha) return;
    const size_t bytes = size_t(GetWidth()) * GetHeight();
    for (size_t i = 0; i < bytes; ++i) alpha[i] = uint8_t(255 - alpha[i]);
}

bool PicImage::AlphaFlip() {
    if (!alpha) return false;
    const size_t width = GetWidth();
    // Rows are swapped from both ends inwards: with five rows, 0 changes places with 4 and 1 with
    // 3, while row 2 stays.
    for (uint32_t top = 0, bottom = GetHeight() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(alpha + top * width, alpha + (top + 1) * width, alpha + bottom * width);
    return true;
}

bool PicImage::AlphaMirror() {
    if (!alpha) return false;
    const size_t width = GetWidth();
    for (uint32_t y = 0; y < GetHeight(); ++y) std::reverse(alpha + y * width, alpha + (y + 1) * width);
    return true;
}

bool PicImage::AlphaCopy(const PicImage& from) {
    if (!from.alpha || from.GetWidth() != GetWidth() || from.GetHeight() != GetHeight()) return false;
    if (!AlphaCreate()) return false;
    std::memcpy(alpha, from.alpha, size_t(GetWidth()) * GetHeight());
    return true;
}

// A palette whose reserved bytes are all 0 counts as having no alpha, not as fully transparent.
// One nonzero entry is enough.
bool PicImage::AlphaPaletteIsValid() const {
    const RGBQuad* palette = GetPalette();
    if (!palette) return false;
    for (uint32_t i = 0; i < header.clrUsed; ++i)
        if (palette[i].reserved) return true;
    return false;
}

void PicImage::AlphaStrip() {
    const bool paletteAlpha = info.alphaPaletteEnabled && AlphaPaletteIsValid();
    if (!dib || (!alpha && !paletteAlpha)) return;
    if (header.clrUsed) {
        // Blending needs free colours: build the picture again at 24 bits.
        PicImage wide(info.type);
        wide.CopySettingsOnly(info);
        if (!wide.Create(24, GetWidth(), GetHeight(), info.type)) {
            SetLastError(wide.GetLastError());
            return;
        }
        for (int32_t y = 0; y < header.height; ++y)
            for (int32_t x = 0; x < header.width; ++x) {
                RGBQuad c = GetPixelColorUnchecked(x, y);
                uint32_t a = alpha ? alpha[size_t(y) * GetWidth() + size_t(x)] : 255;
                // The two opacities multiply: 128 in the plane and 128 in the palette give 128 *
                // 128 / 255 = 64.
                if (paletteAlpha) a = a * GetPaletteColor(GetPixelIndexUnchecked(x, y)).reserved / 255;
                c.reserved = uint8_t(a);
                wide.SetPixelColorUnchecked(x, y, c, false);
                if (alpha) alpha[size_t(y) * GetWidth() + size_t(x)] = uint8_t(a);
            }
        // The plane is detached while the pixels are replaced and put back afterwards, since the
        // blend below still reads it.
        uint8_t* plane = alpha;
        alpha = nullptr;
        TakeOver(wide, false);
        alpha = plane;
    }
    const RGBQuad back = info.transparentColor;
    for (int32_t y = 0; y < header.height; ++y) {
        uint8_t* row = GetRow(y);
        for (int32_t x = 0; x < header.width; ++x) {
            const uint32_t a = (alpha ? alpha[size_t(y) * GetWidth() + size_t(x)] : 255u) * info.alphaMax / 255;
            uint8_t* p = row + 3 * x;
            // Weights add up to 256 so that a shift can divide: a = 128, pixel 200 and background
            // 100 give (25600 + 12800) >> 8 = 150.
            p[0] = uint8_t((a * p[0] + (256 - a) * back.blue) >> 8);
            p[1] = uint8_t((a * p[1] + (256 - a) * back.green) >> 8);
            p[2] = uint8_t((a * p[2] + (256 - a) * back.red) >> 8);
        }
    }
    // The opacity is now part of the colours; keeping the plane would apply it a second time.
    AlphaDelete();
}

// The plane takes precedence, and palette opacities are used just when there is none.
bool PicImage::AlphaSplit(PicImage& destination) const {
    const bool paletteAlpha = AlphaPaletteIsValid();
    if (!dib || (!alpha && !paletteAlpha)) return false;
    if (!destination.Create(8, GetWidth(), GetHeight(), 0)) return false;
    destination.SetGreyPalette();
    for (int32_t y = 0; y < header.height; ++y) {
        uint8_t* row = destination.GetRow(y);
        for (int32_t x = 0; x < header.width; ++x)
            row[x] = alpha ? alpha[size_t(y) * GetWidth() + size_t(x)]
                           : GetPaletteColor(GetPixelIndexUnchecked(x, y)).reserved;
    }
    return true;
}

bool PicImage::AlphaFromTransparency() {
    if (!dib || info.transparentIndex < 0) return false;
    // An existing plane is reused, but its old levels are lost: the loop overwrites each pixel
    // with 0 or 255.
    if (!AlphaCreate()) return false;
    for (int32_t y = 0; y < header.height; ++y)
        for (int32_t x = 0; x < header.width; ++x)
            alpha[size_t(y) * GetWidth() + size_t(x)] = IsTransparent(x, y) ? 0 : 255;
    return true;
}

}  // namespace PicImage
