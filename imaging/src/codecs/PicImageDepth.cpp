// Bit-depth reduction and promotion, and dithering to black and white.
#include <algorithm>
#include <array>
#include <vector>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

namespace {

// Changes the depth of an image or dithers it to black and white, in place. The conversions share
// one pattern: build a working image at the new depth, carry over selection and alpha, fill its
// pixels, then hand it to TakeOver, so the source stays readable until the end. Error diffusion
// writes the rounding error of a pixel back into source pixels the scan has yet to reach, which is
// why the loops run in rising x and y.
uint8_t clampLevel(int32_t v) { return uint8_t(std::min(255, std::max(0, v))); }

// One neighbour of an error-diffusion kernel: offset and weight.
struct Spread {
    int32_t dx;
    int32_t dy;
    int32_t weight;
};

// In the kernels below the weights add up to the divisor, so the error is passed on in full apart
// from integer rounding, clamping and neighbours outside the image. Floyd-Steinberg has 7 + 3 + 5
// + 1 = 16.
struct Kernel {
    int32_t divisor;
    std::vector<Spread> spreads;
};

// The kernels are built once and live until the program ends, so the reference stays valid.
// Offsets must point right in the same row or to a later row, or pixels already converted would be
// changed. Numbers without a case, 1 and 7 included, get Floyd-Steinberg.
const Kernel& kernelFor(int32_t method) {
    static const Kernel kFloydSteinberg{16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};
    static const Kernel kBurkes{32,
                                {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}};
    static const Kernel kStucki{42, {{1, 0, 8}, {2, 0, 4},                                                  //
                                     {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},               //
                                     {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}};
    static const Kernel kJarvis{48, {{1, 0, 7}, {2, 0, 5},                                                  //
                                     {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},               //
                                     {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}};
    static const Kernel kSierra{32, {{1, 0, 5}, {2, 0, 3},                                                  //
                                     {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},               //
                                     {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}};
    static const Kernel kStevensonArce{200, {{2, 0, 32},                                                    //
                                             {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},              //
                                             {-2, 2, 12}, {0, 2, 26}, {2, 2, 12},                           //
                                             {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}}};
    switch (method) {
        case 2: return kBurkes;
        case 3: return kStucki;
        case 4: return kJarvis;
        case 5: return kSierra;
        case 6: return kStevensonArce;
        default: return kFloydSteinberg;
    }
}

// The 4 x 4 threshold map of method 7 as the first 16 entries of the
// 256-entry bit-interleaving table.
std::array<uint8_t, 256> bayerTable() {
    std::array<uint8_t, 256> table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
        uint32_t a = i / 4, b = i % 4, value = 0;
        for (int k = 0; k < 4; ++k) {
            // The lowest bits of a and b land in the highest two bits of the value: entry 1 (a =
            // 0, b = 1) becomes 3 << 6 = 192, entry 4 (a = 1, b = 0) becomes 2 << 6 = 128. In the
            // first 16 entries a and b are below 4, so the values are multiples of 16 from 0 to
            // 240.
            value = (value << 2) | (((a ^ b) & 1) << 1) | (b & 1);
            a >>= 1;
            b >>= 1;
        }
        table[i] = uint8_t(value);
    }
    return table;
}

}  // namespace

bool PicImage::DecreaseBpp(uint32_t bits, bool errorDiffusion, const RGBQuad* palette, uint32_t importantColors) {
    if (!dib) return false;
    if (bits > header.bitCount) {
        SetLastError("DecreaseBpp: target BPP greater than source BPP");
        return false;
    }
    // With the depth unchanged and clrImportant 16, a limit of 64 has nothing to do and returns
    // here, while a limit of 16 or a clrImportant of 0 runs the conversion.
    if (bits == header.bitCount &&
        (importantColors == 0 || (header.clrImportant != 0 && header.clrImportant < importantColors)))
        return true;

    PicImage work;
    if (!makeWorkingImage(work, bits, GetWidth(), GetHeight())) return false;
    if (importantColors) work.SetImportantColors(importantColors);
    if (selection) work.SelectionCopy(*this);
    if (alpha) work.AlphaCopy(*this);
    if (palette)
        work.SetPalette(palette, importantColors ? importantColors : 1u << work.GetBpp());
    else
        work.SetStandardPalette();
    work.info.lastColorValid = false;

    const bool wide = work.GetBpp() == 24;
    for (int32_t y = 0; y < header.height; ++y) {
        info.progress = int32_t(100LL * y / header.height);
        if (info.escape) break;
        for (int32_t x = 0; x < header.width; ++x) {
            // With error diffusion on, this colour already holds the shares added by earlier
            // pixels.
            const RGBQuad c = GetPixelColorUnchecked(x, y);
            if (wide) {
                uint8_t* p = work.GetRow(y) + 3 * x;
                p[0] = c.blue, p[1] = c.green, p[2] = c.red;
            } else {
                work.SetPixelIndexUnchecked(x, y, work.GetNearestIndex(c));
            }
            if (!errorDiffusion) continue;
            // The error of this pixel goes into the source pixels not yet converted.
            const RGBQuad held = work.GetPixelColor(x, y, false);
            // Signed, since the colour found may be brighter or darker. Blue 100 held as 128 gives
            // -28, and the right neighbour gets -28 * 7 / 16 = -12.
            const int32_t eb = c.blue - held.blue, eg = c.green - held.green, er = c.red - held.red;
            static const Spread kSpreads[] = {{1, 0, 7}, {-1, 1, 2}, {0, 1, 4}, {1, 1, 1}};
            for (const Spread& s : kSpreads) {
                const int32_t nx = x + s.dx, ny = y + s.dy;
                if (!IsInside(nx, ny)) continue;
                RGBQuad v = GetPixelColor(nx, ny, true);
                v.blue = clampLevel(v.blue + eb * s.weight / 16);
                v.green = clampLevel(v.green + eg * s.weight / 16);
                v.red = clampLevel(v.red + er * s.weight / 16);
                SetPixelColor(nx, ny, v, false);
            }
        }
    }
    TakeOver(work, true);
    return true;
}

// Targets of 4 and 8 bits keep the index numbers and look up no colours, and they refuse a deeper
// source. The 24-bit target writes the colour behind the index. Other targets fail.
bool PicImage::RaiseBitDepth(uint32_t bits) {
    if (!dib) return false;
    if (bits == 4 || bits == 8) {
        if (header.bitCount == bits) return true;
        if (header.bitCount > bits) return false;
        PicImage work;
        if (!makeWorkingImage(work, bits, GetWidth(), GetHeight())) return false;
        if (selection) work.SelectionCopy(*this);
        if (alpha) work.AlphaCopy(*this);
        for (int32_t y = 0; y < header.height && !info.escape; ++y)
            for (int32_t x = 0; x < header.width; ++x) work.SetPixelIndexUnchecked(x, y, GetPixelIndexUnchecked(x, y));
        TakeOver(work, true);
        return true;
    }
    if (bits != 24) return false;
    if (header.bitCount == 24) return true;
    PicImage work;
    if (!makeWorkingImage(work, 24, GetWidth(), GetHeight())) return false;
    // A transparent index turns into the colour it stood for.
    if (info.transparentIndex >= 0) work.info.transparentColor = GetPaletteColor(uint32_t(info.transparentIndex));
    if (selection) work.SelectionCopy(*this);
    if (alpha) work.AlphaCopy(*this);
    // Alpha kept in the palette would go with the palette, so a plane is created before the
    // colours are written.
    if (AlphaPaletteIsValid() && !alpha) work.AlphaCreate();
    for (int32_t y = 0; y < header.height; ++y) {
        info.progress = int32_t(100LL * y / header.height);
        if (info.escape) break;
        for (int32_t x = 0; x < header.width; ++x) work.SetPixelColor(x, y, GetPixelColorUnchecked(x, y), true);
    }
    TakeOver(work, true);
    return true;
}

// Method 1 compares with an ordered matrix, 7 with the bit-interleaved table, and other numbers
// diffuse the error. ConvertToGrey changes this image itself, so the pixel indexes read below
// serve as grey levels from 0 to 255.
bool PicImage::DitherToMonochrome(int32_t method) {
    if (!dib) return false;
    if (header.bitCount == 1) return true;
    if (!ConvertToGrey()) return false;
    PicImage work;
    if (!makeWorkingImage(work, 1, GetWidth(), GetHeight())) return false;
    if (selection) work.SelectionCopy(*this);
    if (alpha) work.AlphaCopy(*this);

    static const uint8_t kOrdered[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const std::array<uint8_t, 256> bayer = method == 7 ? bayerTable() : std::array<uint8_t, 256>{};
    const Kernel& kernel = kernelFor(method);
    for (int32_t y = 0; y < header.height; ++y) {
        info.progress = int32_t(100LL * y / header.height);
        if (info.escape) break;
        for (int32_t x = 0; x < header.width; ++x) {
            const int32_t level = GetPixelIndex(x, y);
            // Level 100 gives d = 6, so in a 4 x 4 block of that level the six cells holding 0 to
            // 5 turn white.
            if (method == 1) {
                // d / 16 is 1 only for level 255, whose remainder is 0.
                const int32_t d = level * 16 / 255;
                const int32_t q = d / 16, r = d % 16;
                work.SetPixelIndex(x, y, uint8_t(kOrdered[y & 3][x & 3] < r ? q + 1 : q));
            } else if (method == 7) {
                // Level 100 passes the thresholds 0, 16, 32, 48, 64, 80 and 96, which makes seven
                // white cells of 16. Level 0 stays black, as 0 is not above 0.
                work.SetPixelIndex(x, y, level > bayer[4 * (y & 3) + (x & 3)] ? 1 : 0);
            } else {
                const bool white = level > 128;
                work.SetPixelIndex(x, y, white ? 1 : 0);
                const int32_t error = white ? level - 255 : level;
                for (const Spread& s : kernel.spreads) {
                    const int32_t nx = x + s.dx, ny = y + s.dy;
                    if (!IsInside(nx, ny)) continue;
                    // The share is stored in the grey source and read back as part of the level
                    // when the scan gets there. Clamping keeps it within a byte; what exceeds 0 or
                    // 255 is dropped.
                    SetPixelIndex(nx, ny, clampLevel(GetPixelIndex(nx, ny) + error * s.weight / kernel.divisor));
                }
            }
        }
    }
    if (RGBQuad* p = work.GetPalette()) {
        p[0].blue = p[0].green = p[0].red = 0;
        p[1].blue = p[1].green = p[1].red = 255;
    }
    TakeOver(work, true);
    return true;
}

}  // namespace PicImage
