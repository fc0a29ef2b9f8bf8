// Resizers of the image object: bilinear with a fixed-point area shrink for
// 24-bit images, sampled through the sample methods, and a fast box shrink.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

namespace {

// Fixed-point accuracy of the area shrink.
constexpr int64_t kAccuracy = 1000;

}  // namespace

// Uses area averaging when a 24-bit image shrinks in both directions, and bilinear mixing for
// everything else. The result is built in a working image and taken over at the end, because the
// source pixels are needed until the last row is done.
bool PicImage::ResizeBasic(int32_t newWidth, int32_t newHeight) {
    if (!dib || newWidth == 0 || newHeight == 0) return false;
    if (newWidth < 0 || newHeight < 0) return false;
    const int32_t W = header.width, H = header.height;
    if (newWidth == W && newHeight == H) return true;
    const float xs = float(W) / float(newWidth), ys = float(H) / float(newHeight);
    PicImage work;
    if (!makeWorkingImage(work, header.bitCount, uint32_t(newWidth), uint32_t(newHeight))) return false;
    const bool colour = header.bitCount == 24;

    if (!(colour && W > newWidth && H > newHeight)) {
        // Indexed pixels are read as colours, because indices cannot be averaged. SetPixelColor
        // then looks up the nearest palette entry for the mixed colour.
        auto read = [&](int32_t x, int32_t y) {
            if (colour) {
                const uint8_t* p = GetRow(y) + 3 * x;
                return RGBQuad{p[0], p[1], p[2], 0};
            }
            return GetPaletteColor(GetPixelIndex(x, y));
        };
        for (int32_t y = 0; y < newHeight; ++y) {
            info.progress = int32_t(100LL * y / newHeight);
            if (info.escape) break;
            const float fy = float(y) * ys;
            const int32_t iy = int32_t(fy), iy1 = std::min(H - 1, iy + 1);
            const float dy = fy - float(iy);
            for (int32_t x = 0; x < newWidth; ++x) {
                const float fx = float(x) * xs;
                // Splits the source position into a pixel and a fraction. Going from 4 to 8
                // columns, x = 3 falls at 1.5, halfway between columns 1 and 2. At x = 7 the right
                // neighbour would be column 4, so it is held at 3.
                const int32_t ix = int32_t(fx), ix1 = std::min(W - 1, ix + 1);
                const float dx = fx - float(ix);
                const RGBQuad c1 = read(ix, iy), c2 = read(ix1, iy), c3 = read(ix, iy1), c4 = read(ix1, iy1);
                auto mix = [&](uint8_t RGBQuad::*m) {
                    // Mixes down the left column and the right column first, then across between
                    // the two results.
                    const float a = float(c1.*m) + float(c3.*m - c1.*m) * dy;
                    const float b = float(c2.*m) + float(c4.*m - c2.*m) * dy;
                    return uint8_t(int32_t(a + (b - a) * dx));
                };
                work.SetPixelColor(x, y, RGBQuad{mix(&RGBQuad::blue), mix(&RGBQuad::green), mix(&RGBQuad::red), 0});
            }
        }
        TakeOver(work, true);
        return true;
    }

    // Area averaging: each source pixel's bytes are spread over the one to
    // four destination pixels it overlaps, in thousandths of a pixel. The
    // sums are 64-bit: a large shrink puts many thousands of pixels into one.
    const int64_t A = kAccuracy;
    const size_t cells = 3 * size_t(newWidth);
    // Sums for the current destination row and for the part that already belongs to the next one.
    // The extra elements take the writes to i + 3, which reach past the last pixel at the right
    // edge.
    std::vector<int64_t> accu(cells + 6, 0), carry(cells + 6, 0);
    // The total weight one destination pixel collects. Halving both sides gives 1000 * 2 * 2 =
    // 4000: four source pixels of value 100 add up to 400000, and the division returns 100.
    const int64_t scale = int64_t(double(A) * xs * ys);
    float endY = ys - 1;
    int32_t v = 0;
    for (int32_t y = 0; y < H; ++y) {
        info.progress = int32_t(100LL * y / H);
        if (info.escape) break;
        const uint8_t* source = GetRow(y);
        uint8_t* target = v < newHeight ? work.GetRow(v) : nullptr;
        size_t i = 0;
        int32_t u = 0;
        float endX = xs - 1;
        // A row is split when its lower edge reaches the end of the destination row. With ys at
        // 2.5, endY starts at 1.5, so row 2 is split and wy is 500: half of it counts here and
        // half in the next row.
        const bool split = !(float(y) < endY);
        const int64_t wy = split ? int64_t((float(y) - endY) * float(A)) : 0;
        for (int32_t x = 0; x < W; ++x) {
            const uint8_t* p = source + 3 * x;
            // The source pixel lies wholly inside the current destination column. Pixels left over
            // at the right edge through rounding are added to the last column instead of running
            // past it.
            if (float(x) < endX || i >= cells) {
                const size_t at = std::min(i, cells - 3);
                for (int c = 0; c < 3; ++c) {
                    if (split) accu[at + c] += (A - wy) * p[c], carry[at + c] += wy * p[c];
                    else accu[at + c] += p[c] * A;
                }
                continue;
            }
            // The share of this pixel, in thousandths, that falls into the next destination
            // column.
            const int64_t wx = int64_t((float(x) - endX) * float(A));
            for (int c = 0; c < 3; ++c, ++i) {
                const int64_t value = p[c];
                if (split) {
                    // Two weights are multiplied here, so one factor of A is divided out to keep
                    // the sum in the same unit as the unsplit rows.
                    accu[i] += (A - wy) * (A - wx) * value / A;
                    if (target) target[i] = uint8_t(accu[i] / scale);
                    carry[i] += wy * (A - wx) * value / A;
                    accu[i + 3] += (A - wy) * wx * value / A;
                    // An assignment and not an addition, because it starts the next column afresh.
                    // That is why clearing the first three elements after the swap is enough: old
                    // sums in the other columns are overwritten here.
                    carry[i + 3] = wy * wx * value / A;
                } else {
                    accu[i] += (A - wx) * value;
                    accu[i + 3] += wx * value;
                }
            }
            endX += xs;
            ++u;
        }
        if (!split) continue;
        // Writes the last column when rounding kept its right edge from being reached inside the
        // loop.
        if (u < newWidth && target && i < cells)
            for (int c = 0; c < 3; ++c) target[i + c] = uint8_t(accu[i + c] / scale);
        std::swap(accu, carry);
        std::fill(carry.begin(), carry.begin() + 3, 0);
        ++v;
        endY += ys;
    }
    // Rounding can likewise keep the last row from being closed, so its sums are written out here.
    if (v < newHeight) {
        uint8_t* target = work.GetRow(v);
        for (size_t i = 0; i < cells; ++i) target[i] = uint8_t(accu[i] / scale);
    }
    TakeOver(work, true);
    return true;
}

// Takes each destination pixel from the matching source position, by a point sample when neither
// side shrinks or averaging is disabled, and otherwise by averaging an area of xs by ys. The
// result goes to destination if one is given and replaces this image if not.
bool PicImage::ResizeSampled(int32_t newWidth, int32_t newHeight, int32_t method, int32_t edgeMode,
                             PicImage* destination, bool disableAveraging) {
    if (!dib || newWidth <= 0 || newHeight <= 0) return false;
    const int32_t W = header.width, H = header.height;
    if (newWidth == W && newHeight == H) {
        if (destination) destination->CopyFrom(*this, true, true, true);
        return true;
    }
    const float xs = float(W) / float(newWidth), ys = float(H) / float(newHeight);
    PicImage work;
    if (!makeWorkingImage(work, header.bitCount, uint32_t(newWidth), uint32_t(newHeight))) return false;
    if (alpha) work.AlphaCreate();
    const bool direct = (xs <= 1 && ys <= 1) || disableAveraging;
    for (int32_t dy = 0; dy < newHeight; ++dy) {
        info.progress = int32_t(100LL * dy / newHeight);
        if (info.escape) break;
        // Maps pixel centres onto each other. Halving a side puts destination pixel 0 at 0.5 * 2 -
        // 0.5 = 0.5, midway between source pixels 0 and 1.
        const float sy = (float(dy) + 0.5f) * ys - 0.5f;
        for (int32_t dx = 0; dx < newWidth; ++dx) {
            const float sx = (float(dx) + 0.5f) * xs - 0.5f;
            if (!direct) {
                work.SetPixelColor(dx, dy, SampleAreaColor(sx, sy, xs, ys, method, edgeMode), true);
                continue;
            }
            const RGBQuad c = SamplePixelColor(sx, sy, method, edgeMode, nullptr);
            if (header.bitCount == 24) {
                uint8_t* p = work.GetRow(dy) + 3 * dx;
                p[0] = c.blue, p[1] = c.green, p[2] = c.red;
                if (work.alpha) work.AlphaSet(dx, dy, c.reserved);
            } else {
                work.SetPixelColor(dx, dy, c, true);
            }
        }
    }
    // After area sampling, the alpha plane is filled again from the nearest source pixel,
    // replacing the values set in the loop. With xs at 2, column 3 takes its alpha from column 6.
    if (alpha && !direct) {
        for (int32_t y = 0; y < newHeight; ++y)
            for (int32_t x = 0; x < newWidth; ++x) {
                const int32_t sx = int32_t(float(x) * xs), sy = int32_t(float(y) * ys);
                work.AlphaSet(x, y, IsInside(sx, sy) ? AlphaGet(sx, sy) : 0);
            }
    }
    (destination ? *destination : *this).TakeOver(work, true);
    return true;
}

// Adds up the source pixels that fall into each destination pixel and divides by their number.
// Whole-number counters decide where a box ends, so no fractions are weighed and each source pixel
// counts in one box only. Enlarging on either side is refused.
bool PicImage::QIShrink(int32_t newWidth, int32_t newHeight, PicImage* destination, bool changeTo24) {
    if (!dib) return false;
    const int32_t W = header.width, H = header.height;
    if (newWidth <= 0 || newHeight <= 0) return false;
    if (newWidth > W || newHeight > H) {
        SetLastError("QIShrink can't enlarge image");
        return false;
    }
    if (newWidth == W && newHeight == H) {
        if (destination) destination->CopyFrom(*this, true, true, true);
        return true;
    }
    PicImage work;
    // Averages of palette colours are rarely in the palette themselves. A 24-bit result keeps them
    // exactly, while the original depth maps each to its nearest entry.
    if (!makeWorkingImage(work, changeTo24 ? 24 : header.bitCount, uint32_t(newWidth), uint32_t(newHeight)))
        return false;
    if (alpha) work.AlphaCreate();
    // Running sums for one destination pixel. At 32 bits they have room for about 16.8 million
    // source pixels of value 255.
    struct Cell {
        uint32_t blue, green, red, count, alpha;
    };
    std::vector<Cell> cells(size_t(newWidth) + 1, Cell{});
    const bool colour = header.bitCount == 24;
    int64_t ey = 0;
    int32_t d = 0;
    for (int32_t y = 0; y < H; ++y) {
        info.progress = int32_t(100LL * y / H);
        if (info.escape) break;
        ey += newHeight;
        int64_t ex = 0;
        size_t cell = 0;
        for (int32_t x = 0; x < W; ++x) {
            ex += newWidth;
            RGBQuad c;
            if (colour) {
                const uint8_t* p = GetRow(y) + 3 * x;
                c = RGBQuad{p[0], p[1], p[2], 0};
            } else {
                c = GetPixelColor(x, y, true);
            }
            Cell& target = cells[std::min(cell, size_t(newWidth) - 1)];
            target.blue += c.blue, target.green += c.green, target.red += c.red, ++target.count;
            if (alpha) target.alpha += AlphaGet(x, y);
            if (ex > W) ++cell, ex -= W;
        }
        // The row counter grows by newHeight and a box closes when it reaches H. From 5 rows to 2
        // it runs 2, 4, 6, so the first box takes three rows and leaves 1 over; it then runs 3, 5,
        // and the second takes two.
        if (ey < H) continue;
        ey -= H;
        for (int32_t k = 0; k < newWidth && d < newHeight; ++k) {
            const Cell& c = cells[size_t(k)];
            // Keeps the division valid for a box that received no pixels, which then comes out as
            // zero.
            const uint32_t n = std::max(c.count, 1u);
            const RGBQuad out{uint8_t(c.blue / n), uint8_t(c.green / n), uint8_t(c.red / n), uint8_t(c.alpha / n)};
            if (work.GetBpp() == 24) {
                uint8_t* p = work.GetRow(d) + 3 * k;
                p[0] = out.blue, p[1] = out.green, p[2] = out.red;
                if (alpha) work.AlphaSet(k, d, out.reserved);
            } else {
                work.SetPixelColor(k, d, out, alpha != nullptr);
            }
        }
        std::fill(cells.begin(), cells.end(), Cell{});
        ++d;
    }
    (destination ? *destination : *this).TakeOver(work, true);
    return true;
}

}  // namespace PicImage
