// Flips and quarter turns of the image object.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

// Rearranges the pixels of a loaded image for mirroring, quarter turns and orientation codes. The
// vertical flip swaps rows in place through one spare row, while the other operations fill a
// second image and hand it over with TakeOver as the last step, so a failed allocation there
// leaves the current pixels as they were. The turns share makeWorkingImage, which prepares the
// target's settings, size and palette. Methods that read pixels first test dib, and the
// transparency plane has to be moved along with the colours.
bool PicImage::FlipVertical() {
    if (!dib) return false;
    const uint32_t stride = info.effectiveWidth;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(stride);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int32_t height = header.height;
    // Stopping at half the height keeps rows from being swapped back. With 5 rows the pairs are 0
    // and 4, 1 and 3, and row 2 stays where it is.
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t* a = GetRow(y);
        uint8_t* b = GetRow(height - 1 - y);
        std::memcpy(buffer.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, buffer.data(), stride);
    }
    AlphaFlip();
    return true;
}

// Reads from this image and writes to a copy of the same size, so no source pixel is overwritten
// before it has been used.
bool PicImage::FlipHorizontal() {
    if (!dib) return false;
    auto copy = std::make_unique<PicImage>();
    copy->CopyFrom(*this, false, true, true);
    if (!copy->IsValid()) return false;
    const int32_t width = header.width;
    for (int32_t y = 0; y < header.height; ++y) {
        const uint8_t* source = GetRow(y);
        uint8_t* target = copy->GetRow(y);
        // A 24-bit pixel moves as one 3-byte unit, which keeps its channel order; reversing single
        // bytes would swap channels. In a row 5 wide, target pixel 0 comes from source pixel 4.
        if (header.bitCount == 24) {
            for (int32_t x = 0; x < width; ++x) std::memcpy(target + 3 * x, source + 3 * (width - 1 - x), 3);
        } else if (header.bitCount == 8) {
            for (int32_t x = 0; x < width; ++x) target[x] = source[width - 1 - x];
        } else {
            // Below 8 bits several pixels share a byte, so they go through the index accessors
            // instead of byte copies.
            for (int32_t x = 0; x < width; ++x) copy->SetPixelIndex(x, y, GetPixelIndex(width - 1 - x, y));
        }
    }
    copy->AlphaMirror();
    TakeOver(*copy, true);
    return true;
}

// Settings are copied before Create, and a failed Create passes its error text on to this image,
// because the caller's working image is about to be discarded.
bool PicImage::makeWorkingImage(PicImage& work, uint32_t bpp, uint32_t width, uint32_t height) {
    work.Initialize(0);
    work.CopySettingsFrom(*this);
    if (!work.Create(bpp, width, height, info.type)) {
        SetLastError(work.GetLastError());
        return false;
    }
    // The palette is copied only when both images have colours, and at most 256 entries are passed
    // on.
    if (GetNumColors() && work.GetNumColors())
        work.SetPalette(GetPalette(), std::min(GetNumColors(), 256u));
    return true;
}

// Source pixel of destination (x, y): left turn (y, H - 1 - x), right turn (W - 1 - y, x).
bool PicImage::turnQuarter(PicImage* destination, bool left) {
    const int32_t W = header.width, H = header.height;
    PicImage work;
    if (!makeWorkingImage(work, header.bitCount, uint32_t(H), uint32_t(W))) return false;
    if (alpha) work.AlphaCreate();
    if (selection) work.SelectionCreate();
    auto sourceOf = [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
        if (left) sx = y, sy = H - 1 - x;
        else sx = W - 1 - y, sy = x;
    };
    const bool colour = header.bitCount == 24;
    // 64 x 64 blocks keep both images' rows in cache.
    for (int32_t bx = 0; bx < H; bx += 64) {
        for (int32_t by = 0; by < W; by += 64) {
            info.progress = left ? 100 * bx / H : 100 * by / W;
            for (int32_t x = bx; x < std::min(bx + 64, H); ++x) {
                for (int32_t y = by; y < std::min(by + 64, W); ++y) {
                    int32_t sx, sy;
                    sourceOf(x, y, sx, sy);
                    if (colour)
                        std::memcpy(work.GetRow(y) + 3 * x, GetRow(sy) + 3 * sx, 3);
                    else
                        work.SetPixelIndexUnchecked(x, y, GetPixelIndexUnchecked(sx, sy));
                    // Alpha and selection hold one entry per pixel without row padding, so the row
                    // length is W in the source and H in the destination. For a left turn of a 3 x
                    // 2 image, destination (0, 0) reads source (0, 1): from is 1 * 3 + 0 = 3 and
                    // to is 0.
                    const size_t from = size_t(sy) * size_t(W) + size_t(sx), to = size_t(y) * size_t(H) + size_t(x);
                    if (alpha && work.alpha) work.alpha[to] = alpha[from];
                    if (selection && work.selection) work.selection[to] = selection[from];
                }
            }
        }
    }
    // The box holds edges rather than pixel positions, hence H - edge without the extra 1. With H
    // = 6, a left turn of left 1, top 5, right 4, bottom 2 gives left 1, top 4, right 4, bottom 1.
    const int32_t* box = info.selectionBox;  // left, top, right, bottom
    int32_t* turned = work.info.selectionBox;
    if (left) {
        turned[0] = H - box[1], turned[2] = H - box[3], turned[3] = box[0], turned[1] = box[2];
    } else {
        turned[0] = box[3], turned[2] = box[1], turned[3] = W - box[2], turned[1] = W - box[0];
    }
    (destination ? *destination : *this).TakeOver(work, true);
    return true;
}

// A null destination makes the turned picture replace this one; otherwise this image keeps its
// pixels.
bool PicImage::TurnLeft(PicImage* destination) { return dib && turnQuarter(destination, true); }

bool PicImage::TurnRight(PicImage* destination) { return dib && turnQuarter(destination, false); }

// The codes are the EXIF orientation values. Mirrored cases combine two steps, and && skips the
// second when the first fails. Code 1 and unknown values succeed without a change.
bool PicImage::ApplyOrientation(uint32_t orientation) {
    switch (orientation) {
        case 2: return FlipHorizontal();
        case 3: return FlipVertical() && FlipHorizontal();
        case 4: return FlipVertical();
        case 5: return TurnRight() && FlipHorizontal();
        // The first row is the right side: a quarter turn clockwise shows it upright.
        case 6: return TurnRight();
        case 7: return TurnLeft() && FlipHorizontal();
        case 8: return TurnLeft();
        default: return true;
    }
}

// Pushes source pixels to the opposite corner: in a 4 x 2 image (0, 0) lands on (3, 1). The sides
// keep their lengths, unlike in a quarter turn.
bool PicImage::Turn180(PicImage* destination) {
    if (!dib) return false;
    PicImage work;
    if (!makeWorkingImage(work, header.bitCount, GetWidth(), GetHeight())) return false;
    if (alpha) work.AlphaCreate();
    const int32_t W = header.width, H = header.height;
    for (int32_t y = 0; y < H; ++y) {
        info.progress = 100 * y / H;
        for (int32_t x = 0; x < W; ++x) {
            if (header.bitCount == 24)
                std::memcpy(work.GetRow(H - 1 - y) + 3 * (W - 1 - x), GetRow(y) + 3 * x, 3);
            else
                work.SetPixelIndexUnchecked(W - 1 - x, H - 1 - y, GetPixelIndexUnchecked(x, y));
            if (alpha) work.AlphaSet(W - 1 - x, H - 1 - y, AlphaGet(x, y));
        }
    }
    (destination ? *destination : *this).TakeOver(work, true);
    return true;
}

}  // namespace PicImage
