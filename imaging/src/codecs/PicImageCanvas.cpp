// Crop, rotated crop, canvas extension and fitting into a canvas.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

// The edges may come in any order and are clamped to the picture; right and bottom are exclusive,
// and an empty area fails. The result is built in a separate image, so a failure leaves both
// source and destination as they were.
bool PicImage::CropTo(int32_t left, int32_t top, int32_t right, int32_t bottom, PicImage* destination) {
    if (!dib) return false;
    const int32_t W = header.width, H = header.height;
    int32_t x0 = std::max(0, std::min(left, W)), x1 = std::max(0, std::min(right, W));
    // Top and bottom count down from the top edge; rows are stored bottom-up.
    int32_t y0 = H - std::max(0, std::min(top, H)), y1 = H - std::max(0, std::min(bottom, H));
    if (x0 == x1 || y0 == y1) return false;
    if (x0 > x1) std::swap(x0, x1);
    // Turning the vertical axis reverses the order: with H = 100, top 10 and bottom 30 become 90
    // and 70, swapped to rows 70 up to 89.
    if (y0 > y1) std::swap(y0, y1);
    PicImage work;
    work.Initialize(0);
    if (!work.Create(header.bitCount, uint32_t(x1 - x0), uint32_t(y1 - y0), info.type)) {
        SetLastError(work.GetLastError());
        return false;
    }
    if (GetNumColors()) work.SetPalette(GetPalette(), std::min(GetNumColors(), work.GetNumColors()));
    work.info.transparentIndex = info.transparentIndex;
    work.info.transparentColor = info.transparentColor;
    const int32_t newWidth = x1 - x0;
    for (int32_t y = y0; y < y1; ++y) {
        info.progress = int32_t(100LL * (y - y0) / (y1 - y0));
        // From 8 bits up a pixel starts on a byte boundary and whole row pieces can be copied.
        // Below that the left edge may fall inside a byte, so pixels are moved one at a time.
        if (header.bitCount >= 8) {
            std::memcpy(work.GetRow(y - y0), GetRow(y) + size_t(x0) * header.bitCount / 8,
                        size_t(newWidth) * header.bitCount / 8);
        } else {
            for (int32_t x = x0; x < x1; ++x) work.SetPixelIndex(x - x0, y - y0, GetPixelIndex(x, y));
        }
    }
    if (alpha) {
        if (!work.AlphaCreate()) return false;
        for (int32_t y = y0; y < y1; ++y)
            std::memcpy(work.AlphaGetPointer(0, y - y0), AlphaGetPointer(x0, y), size_t(newWidth));
    }
    (destination ? *destination : *this).TakeOver(work, true);
    return true;
}

bool PicImage::CropTo(const int32_t rect[4], PicImage* destination) {
    return CropTo(rect[0], rect[1], rect[2], rect[3], destination);
}

// Cuts out the box around the slanted area, turns it level and crops the wanted size from the
// middle. The angle is in radians. Doing the first crop early keeps the rotation small.
bool PicImage::CropRotatedArea(int32_t x, int32_t y, int32_t width, int32_t height, float angle,
                               PicImage* destination) {
    if (!dib) return false;
    const float c = std::cos(angle), s = std::sin(angle);
    // An angle this close to zero needs no rotation, so a plain crop does.
    if (std::fabs(angle) < 0.0002f) return CropTo(x, y, x + width, y + height, destination);
    // For angle 0.5, width 100 and height 50, the box runs from x - 23 to x + 87 and from y to y +
    // 91.
    const int32_t startx = std::min(x, x - int32_t(s * float(height)));
    const int32_t endx = x + int32_t(c * float(width));
    const int32_t endy = y + int32_t(s * float(width) + c * float(height));
    if (!IsInside(startx, y) || !IsInside(endx, endy)) return false;
    PicImage work;
    work.CopyFrom(*this, true, false, true);
    if (!work.IsValid() || !work.CropTo(startx, y, endx, endy)) {
        SetLastError(work.GetLastError());
        return false;
    }
    // The sign is reversed to undo the slant, and the factor converts radians to degrees.
    if (!work.RotateByAngle(float(-angle * 57.29577951308232))) return false;
    const int32_t w = int32_t(work.GetWidth()), h = int32_t(work.GetHeight());
    // Top is passed larger than bottom here, which works because CropTo sorts its edges.
    if (!work.CropTo((w - width) / 2, (h + height) / 2, (w + width) / 2, (h - height) / 2)) return false;
    (destination ? *destination : *this).TakeOver(work, true);
    return true;
}

bool PicImage::ExtendCanvas(int32_t left, int32_t top, int32_t right, int32_t bottom, RGBQuad canvas,
                            PicImage* destination) {
    if (!dib || left < 0 || top < 0 || right < 0 || bottom < 0) return false;
    const int32_t W = header.width, H = header.height;
    // Added in 64 bits, since the sum of a side and two margins can exceed 32 bits before the
    // limit is tested.
    const int64_t wide = int64_t(W) + left + right, tall = int64_t(H) + top + bottom;
    if (wide > 0x7FFFFFFF || tall > 0x7FFFFFFF) {
        SetLastError("PICIMAGE_MAX_MEMORY exceeded");
        return false;
    }
    const int32_t newWidth = int32_t(wide), newHeight = int32_t(tall);
    PicImage work;
    if (!makeWorkingImage(work, header.bitCount, uint32_t(newWidth), uint32_t(newHeight))) return false;
    if (header.bitCount < 8) {
        // A palette picture cannot hold a free colour, so the border gets the closest entry.
        const uint8_t index = work.GetNearestIndex(canvas);
        for (int32_t y = 0; y < newHeight; ++y) {
            info.progress = int32_t(100LL * y / newHeight);
            for (int32_t x = 0; x < newWidth; ++x) {
                // Rows count from the bottom, so the bottom margin, not the top one, shifts the
                // picture vertically.
                const bool inside = x >= left && x < left + W && y >= bottom && y < bottom + H;
                work.SetPixelIndex(x, y, inside ? GetPixelIndex(x - left, y - bottom) : index);
            }
        }
    } else {
        if (header.bitCount == 8) {
            std::memset(work.GetBits(), work.GetNearestIndex(canvas), size_t(work.GetEffectiveWidth()) * newHeight);
        } else {
            for (int32_t y = 0; y < newHeight; ++y) {
                uint8_t* row = work.GetRow(y);
                for (int32_t x = 0; x < newWidth; ++x)
                    row[3 * x] = canvas.blue, row[3 * x + 1] = canvas.green, row[3 * x + 2] = canvas.red;
            }
        }
        // The fill above covered the whole canvas, so the picture rows have to be copied after it.
        const size_t bytes = size_t(header.bitCount / 8) * size_t(W);
        for (int32_t k = 0; k < H; ++k) {
            info.progress = int32_t(100LL * k / H);
            std::memcpy(work.GetRow(bottom + k) + size_t(left) * header.bitCount / 8, GetRow(k), bytes);
        }
    }
    if (selection) {
        if (!work.SelectionCreate()) return false;
        for (int32_t k = 0; k < H; ++k)
            std::memcpy(work.selection + (size_t(bottom + k) * newWidth + left), selection + size_t(k) * W, size_t(W));
        // Entries 0 and 2 of the box are horizontal and move by the left margin; 1 and 3 are
        // vertical and move by the bottom margin.
        work.info.selectionBox[0] = info.selectionBox[0] + left;
        work.info.selectionBox[2] = info.selectionBox[2] + left;
        work.info.selectionBox[1] = info.selectionBox[1] + bottom;
        work.info.selectionBox[3] = info.selectionBox[3] + bottom;
    }
    if (alpha) {
        if (!work.AlphaCreate()) return false;
        // The border takes its opacity from canvas.reserved, which has no effect when the picture
        // has no plane. The old opacities are then laid over it.
        work.AlphaSet(canvas.reserved);
        for (int32_t k = 0; k < H; ++k)
            std::memcpy(work.AlphaGetPointer(left, bottom + k), AlphaGetPointer(0, k), size_t(W));
    }
    (destination ? *destination : *this).TakeOver(work, true);
    return true;
}

// Centres the picture and refuses a canvas smaller than it. An odd remainder goes to the right and
// bottom: 5 extra columns become 2 on the left and 3 on the right.
bool PicImage::ExtendCanvas(int32_t newWidth, int32_t newHeight, RGBQuad canvas, PicImage* destination) {
    if (!dib) return false;
    const int32_t W = header.width, H = header.height;
    if (newWidth < W || newHeight < H) return false;
    const int32_t dx = newWidth - W, dy = newHeight - H;
    return ExtendCanvas(dx / 2, dy / 2, dx - dx / 2, dy - dy / 2, canvas, destination);
}

// Shrinks a picture that is too large, keeps the size of a smaller one, and centres the result on
// the canvas.
bool PicImage::FitIntoCanvas(int32_t newWidth, int32_t newHeight, RGBQuad canvas, PicImage* destination) {
    if (!dib || newWidth <= 0 || newHeight <= 0) return false;
    PicImage work;
    work.CopyFrom(*this, true, true, true);
    if (!work.IsValid()) {
        SetLastError(work.GetLastError());
        return false;
    }
    const int32_t W = header.width, H = header.height;
    if (W > newWidth || H > newHeight) {
        const float aspect = float(newWidth) / float(newHeight);
        // The side that limits more sets the scale: 400 x 300 into 200 x 200 compares 300 with 400
        // and takes 200 / 400, giving 200 x 150.
        const float scale = aspect * float(H) > float(W) ? float(newHeight) / float(H) : float(newWidth) / float(W);
        work.ResizeBasic(int32_t(scale * float(W)), int32_t(scale * float(H)));
    }
    // Must follow the resize, as ExtendCanvas rejects a picture larger than the canvas.
    work.ExtendCanvas(newWidth, newHeight, canvas);
    (destination ? *destination : *this).TakeOver(work, true);
    return true;
}

}  // namespace PicImage
