// Grey conversion and negative of the image object.
#include <cstring>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

namespace {

uint8_t greyLevel(uint8_t red, uint8_t green, uint8_t blue) {
    // The weights add up to 1024, so the shift divides by their sum and white stays 255. Pure red
    // gives 306 * 255 >> 10 = 76.
    return uint8_t((306 * red + 601 * green + 117 * blue) >> 10);
}

}  // namespace

// Up to 8 bits, the blue field of each palette entry first takes the grey level and serves as a
// lookup table. An 8-bit image is then rewritten in place; the other depths go through an 8-bit
// working image.
bool PicImage::ConvertToGrey() {
    if (!dib) return false;
    if (header.bitCount <= 8) {
        RGBQuad* palette = GetPalette();
        for (uint32_t i = 0; palette && i < header.clrUsed; ++i)
            palette[i].blue = greyLevel(palette[i].red, palette[i].green, palette[i].blue);
        // After the conversion a pixel's index is its grey level, so the transparent index moves
        // to the level of its old colour.
        if (info.transparentIndex >= 0 && uint32_t(info.transparentIndex) < header.clrUsed)
            info.transparentIndex = palette[info.transparentIndex].blue;
        if (header.bitCount == 8) {
            for (int32_t y = 0; y < header.height; ++y) {
                uint8_t* row = GetRow(y);
                for (int32_t x = 0; x < header.width; ++x) row[x] = palette[row[x]].blue;
            }
            // Only now may the grey palette replace the old one, because the loop above reads the
            // levels from it.
            SetGreyPalette();
            return true;
        }
    }
    PicImage work;
    if (!makeWorkingImage(work, 8, GetWidth(), GetHeight())) return false;
    work.SetGreyPalette();
    if (selection) work.SelectionCopy(*this);
    if (alpha) work.AlphaCopy(*this);
    for (int32_t y = 0; y < header.height; ++y) {
        uint8_t* target = work.GetRow(y);
        const uint8_t* source = GetRow(y);
        for (int32_t x = 0; x < header.width; ++x) {
            if (header.bitCount == 24)
                target[x] = greyLevel(source[3 * x + 2], source[3 * x + 1], source[3 * x]);
            else
                target[x] = GetPaletteColor(GetPixelIndexUnchecked(x, y)).blue;
        }
    }
    TakeOver(work, true);
    return true;
}

// Colour palettes are inverted in the table, leaving the pixels as they are. Grey images invert
// the indices instead, so the palette keeps its order.
bool PicImage::MakeNegative() {
    if (!dib) return false;
    const int32_t* box = info.selectionBox;  // left, top, right, bottom
    if (header.bitCount > 8) {
        if (selection) {
            // y grows upwards, so the loop starts at the bottom edge; the top and right edges are
            // exclusive.
            for (int32_t y = box[3]; y < box[1]; ++y)
                for (int32_t x = box[0]; x < box[2]; ++x) {
                    if (!IsInside(x, y) || !selection[size_t(y) * GetWidth() + size_t(x)]) continue;
                    uint8_t* p = GetRow(y) + 3 * x;
                    for (int c = 0; c < 3; ++c) p[c] = uint8_t(255 - p[c]);
                }
        } else {
            for (uint32_t i = 0; i < header.sizeImage; ++i) info.pixels[i] = uint8_t(~info.pixels[i]);
        }
        RGBQuad& t = info.transparentColor;
        t.blue = uint8_t(~t.blue), t.green = uint8_t(~t.green), t.red = uint8_t(~t.red);
        return true;
    }
    if (!IsGreyScale()) {
        RGBQuad* palette = GetPalette();
        for (uint32_t i = 0; palette && i < header.clrUsed; ++i) {
            palette[i].blue = uint8_t(255 - palette[i].blue);
            palette[i].green = uint8_t(255 - palette[i].green);
            palette[i].red = uint8_t(255 - palette[i].red);
        }
        // The palette was changed through its pointer, so a remembered colour lookup may no longer
        // hold.
        info.lastColorValid = false;
        return true;
    }
    if (selection) {
        for (int32_t y = box[3]; y < box[1]; ++y)
            for (int32_t x = box[0]; x < box[2]; ++x)
                if (IsInside(x, y) && selection[size_t(y) * GetWidth() + size_t(x)])
                    SetPixelIndex(x, y, uint8_t(255 - GetPixelIndex(x, y)));
    } else {
        // The complement of a byte equals 255 minus it: 16 becomes 239.
        for (uint32_t i = 0; i < header.sizeImage; ++i) info.pixels[i] = uint8_t(~info.pixels[i]);
    }
    return true;
}

}  // namespace PicImage
