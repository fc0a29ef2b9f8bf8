// Reads at fractional positions: edge modes for points outside the image,
// interpolated reads over 1, 2 x 2, 4 x 4 and 12 x 12 windows, and an
// area-averaged read for shrinking.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "imaging/codecs/PicFloatRect.h"
#include "imaging/codecs/PicImage.h"

namespace PicImage {

namespace {

// White with alpha 0, used where the caller passes no replacement.
constexpr RGBQuad kDefaultReplacement{255, 255, 255, 0};

// Clamps before the cast, because converting an out-of-range float to a byte is undefined. Kernels
// with negative weights can push a sum below 0 or above 255.
uint8_t clampByte(float value) { return uint8_t(value > 255.0f ? 255.0f : value < 0.0f ? 0.0f : value); }

// The cast truncates toward zero, so negative values step one down: -0.25 gives -1 instead of 0.
// This keeps the fraction x - xi from going negative.
int32_t floorInt(float v) {
    const int32_t i = int32_t(v);
    return v < 0 ? i - 1 : i;
}

// Brings one coordinate back into the image, with % for integers and fmod for floats. For size 10,
// wrap turns -3 into 7, repeat turns 12 into 9, and mirror turns -3 into 3 and 12 into 7. Other
// modes leave the value alone. The size must not be zero.
template <typename T>
void resolveAxis(T& v, int32_t size, int32_t mode) {
    switch (mode) {
        case emWrap:
            if constexpr (std::is_integral_v<T>) v = v % size;
            else v = T(std::fmod(v, T(size)));
            // Both % and fmod keep the sign of the dividend, so a negative remainder needs one
            // more size added.
            if (v < 0) v += T(size);
            break;
        case emRepeat: v = std::max(T(0), std::min(v, T(size - 1))); break;
        case emMirror:
            if constexpr (std::is_integral_v<T>) {
                if (v < 0) v = (-v) % size;
                else if (v >= size) v = size - ((v % size) + 1);
            } else {
                // The float form can give a result between -1 and 0, as 19.5 does with size 10
                // (-0.5). Readers must still check the bounds afterwards.
                if (v < 0) v = T(std::fmod(-v, T(size)));
                else if (v >= T(size)) v = T(size) - (T(std::fmod(v, T(size))) + 1);
            }
            break;
        default: break;
    }
}

// The window a method reads around the sample: first offset and tap count.
struct Window {
    int32_t first;
    int32_t taps;
};

}  // namespace

void PicImage::ResolveOutside(int32_t& x, int32_t& y, int32_t edgeMode) const {
    const int32_t W = header.width, H = header.height;
    if (x >= 0 && x < W && y >= 0 && y < H) return;
    // An empty image has nothing to fold into, and its size would be a zero divisor.
    if (W <= 0 || H <= 0) return;
    resolveAxis(x, W, edgeMode);
    resolveAxis(y, H, edgeMode);
}

void PicImage::ResolveOutside(float& x, float& y, int32_t edgeMode) const {
    const int32_t W = header.width, H = header.height;
    // The inside reaches up to W and not W - 1, so 9.5 in a width of 10 stays as it is.
    if (x >= 0 && x < float(W) && y >= 0 && y < float(H)) return;
    if (W <= 0 || H <= 0) return;
    resolveAxis(x, W, edgeMode);
    resolveAxis(y, H, edgeMode);
}

// Reads a whole pixel, or decides by edge mode what a point outside looks like. The coordinates
// are copies, so folding them does not affect the caller.
RGBQuad PicImage::GetPixelColorBounded(int32_t x, int32_t y, int32_t edgeMode, const RGBQuad* replacement) const {
    const RGBQuad fallback = replacement ? *replacement : kDefaultReplacement;
    if (!dib) return fallback;
    if (IsInside(x, y)) return GetPixelColorUnchecked(x, y);
    switch (edgeMode) {
        case emBackground:
            if (info.transparentIndex >= 0) {
                if (header.bitCount == 24) return info.transparentColor;
                return GetPaletteColor(uint32_t(info.transparentIndex));
            }
            return fallback;
        case emTransparent:
            if (alpha) {
                RGBQuad c = fallback;
                // Alpha is forced to 0 whatever the replacement holds, so the outside is fully
                // transparent while its colour still enters the blend.
                c.reserved = 0;
                return c;
            }
            if (info.transparentIndex >= 0) return GetTransparentColor();
            return fallback;
        case emWrap:
        case emRepeat:
        case emMirror:
            ResolveOutside(x, y, edgeMode);
            if (IsInside(x, y)) return GetPixelColorUnchecked(x, y);
            return fallback;
        default: return fallback;
    }
}

// Sums stay unclamped floats, since weights may be negative and later terms can bring a sum back
// into range. Colours are not scaled by their alpha.
void PicImage::AccumulateWeighted(RGBQuad colour, float weight, float& red, float& green, float& blue,
                                  float& alphaSum) {
    red += colour.red * weight;
    green += colour.green * weight;
    blue += colour.blue * weight;
    alphaSum += colour.reserved * weight;
}

// Picks one of three routes: one rounded pixel for nearest, a 2 x 2 blend for bilinear and for
// unknown methods, or a weighted 4 x 4 or 12 x 12 window. The last two have a direct memory path
// when the whole window lies inside an image without a palette, and otherwise go through
// GetPixelColorBounded.
RGBQuad PicImage::SamplePixelColor(float x, float y, int32_t method, int32_t edgeMode,
                                   const RGBQuad* replacement) const {
    const int32_t W = header.width, H = header.height;
    int32_t xi = floorInt(x), yi = floorInt(y);
    if (method == smNearest) return GetPixelColorBounded(int32_t(x + 0.5f), int32_t(y + 0.5f), edgeMode, replacement);

    // Modes from emWrap to emMirror take outside points from the image itself; the others give one
    // constant colour there.
    const bool colourModes = edgeMode < emWrap || edgeMode > emMirror;
    // Far outside: the edge colour, or the point folded back inside.
    auto outside = [&](int32_t before, int32_t after) {
        // True when no tap touches the image. A 12-tap window reaches from -5 to +6, so xi = -7 is
        // outside while xi = -6 still reaches column 0.
        return xi + after < 0 || xi - before >= W || yi + after < 0 || yi - before >= H;
    };
    auto foldBack = [&]() {
        ResolveOutside(x, y, edgeMode);
        xi = floorInt(x), yi = floorInt(y);
    };

    const bool bilinear = method < smNearest || method > smPower || method == smBilinear;
    if (bilinear) {
        if (xi < -1 || xi >= W || yi < -1 || yi >= H) {
            // The coordinates just have to be outside, so that the read returns the edge colour
            // without weighing a window.
            if (colourModes) return GetPixelColorBounded(-999, -999, edgeMode, replacement);
            foldBack();
        }
        // Tested after any folding, because the folded position can still sit at the border. Zero
        // clrUsed is taken to mean three bytes per pixel.
        if (dib && xi >= 0 && xi + 1 < W && yi >= 0 && yi + 1 < H && header.clrUsed == 0) {
            // Fixed point with 256 as one. Fractions 0.5 and 0.25 give w1 = 128, w2 = 64, then d =
            // 32, b = 96, c = 32 and a = 96. The four add up to 256, so the result cannot pass 255
            // and needs no clamp.
            const int32_t w1 = int32_t((x - float(xi)) * 256), w2 = int32_t((y - float(yi)) * 256);
            const int32_t d = (w1 * w2) >> 8, b = w1 - d, c = w2 - d, a = 256 - w1 - c;
            const uint8_t* p0 = GetRow(yi) + 3 * xi;
            const uint8_t* p1 = GetRow(yi + 1) + 3 * xi;
            RGBQuad out;
            // Relies on blue, green and red lying next to each other in RGBQuad, in the order of
            // the row bytes.
            uint8_t* o = &out.blue;
            for (int k = 0; k < 3; ++k)
                o[k] = uint8_t((a * p0[k] + b * p0[k + 3] + c * p1[k] + d * p1[k + 3]) >> 8);
            if (alpha) {
                // The alpha plane has exactly W bytes per row, so the row above is W further on.
                const uint8_t* a0 = alpha + size_t(yi) * uint32_t(W) + size_t(xi);
                const uint8_t* a1 = a0 + W;
                out.reserved = uint8_t((a * a0[0] + b * a0[1] + c * a1[0] + d * a1[1]) >> 8);
            }
            return out;
        }
        // The same blend in floats for borders and palettes, where neighbours beyond the edge come
        // from the edge mode.
        const float t1 = x - float(xi), t2 = y - float(yi), d = t1 * t2, b = t1 - d, c = t2 - d, a = 1 - t1 - c;
        const RGBQuad c00 = GetPixelColorBounded(xi, yi, edgeMode, replacement);
        const RGBQuad c10 = GetPixelColorBounded(xi + 1, yi, edgeMode, replacement);
        const RGBQuad c01 = GetPixelColorBounded(xi, yi + 1, edgeMode, replacement);
        const RGBQuad c11 = GetPixelColorBounded(xi + 1, yi + 1, edgeMode, replacement);
        auto mix = [&](uint8_t RGBQuad::*m) { return uint8_t(int32_t(a * c00.*m + b * c10.*m + c * c01.*m + d * c11.*m)); };
        return RGBQuad{mix(&RGBQuad::blue), mix(&RGBQuad::green), mix(&RGBQuad::red),
                       alpha ? mix(&RGBQuad::reserved) : uint8_t(0)};
    }

    const Window win = method == smLanczos ? Window{5, 12} : Window{1, 4};
    if (outside(win.first, win.taps - win.first - 1)) {
        if (colourModes) return GetPixelColorBounded(-999, -999, edgeMode, replacement);
        foldBack();
    }
    auto weight = [&](float d) -> float {
        switch (method) {
            case smBSpline: return BSplineWeight(d);
            case smBicubic: return CubicWeight(d);
            case smBicubic2: return GeneralCubicWeight(d, -0.5f);
            case smLanczos: return LanczosWeight(d, 6.0f);
            case smBox: return BoxWeight(d);
            case smHermite: return HermiteWeight(d);
            case smHamming: return HammingWeight(d);
            case smSinc: return SincWeight(d);
            case smBlackman: return BlackmanWeight(d);
            case smBessel: return BesselWeight(d);
            case smGaussian: return GaussianWeight(d);
            case smQuadratic: return QuadraticWeight(d);
            case smMitchell: return MitchellWeight(d);
            case smCatmullRom: return CatmullRomWeight(d);
            case smHanning: return HanningWeight(d);
            default: return PowerWeight(d, 2.0f);
        }
    };
    // The kernel is separable, so the weights are worked out once per row and column and
    // multiplied in the loop. With 4 taps and x = 10.25 the distances are -1.25, -0.25, 0.75 and
    // 1.75. The arrays must hold the largest tap count.
    float kx[12], ky[12];
    for (int32_t i = 0; i < win.taps; ++i) {
        kx[i] = weight(float(xi + i - win.first) - x);
        ky[i] = weight(float(yi + i - win.first) - y);
    }
    const int32_t x0 = xi - win.first, y0 = yi - win.first, last = win.taps - win.first - 1;
    float red = 0, green = 0, blue = 0, alphaSum = 0;
    const bool fast = dib && x0 >= 0 && xi + last < W && y0 >= 0 && yi + last < H && header.clrUsed == 0;
    for (int32_t j = 0; j < win.taps; ++j) {
        const int32_t yy = y0 + j;
        for (int32_t i = 0; i < win.taps; ++i) {
            const int32_t xx = x0 + i;
            const float w = ky[j] * kx[i];
            if (fast) {
                const uint8_t* p = GetRow(yy) + 3 * xx;
                blue += p[0] * w, green += p[1] * w, red += p[2] * w;
                if (alpha) alphaSum += alpha[size_t(yy) * uint32_t(W) + size_t(xx)] * w;
            } else {
                AccumulateWeighted(GetPixelColorBounded(xx, yy, edgeMode, replacement), w, red, green, blue, alphaSum);
            }
        }
    }
    // The sums are not divided by the total weight, so a kernel's taps should add up to about 1 to
    // keep the brightness.
    return RGBQuad{clampByte(blue), clampByte(green), clampByte(red), alpha ? clampByte(alphaSum) : uint8_t(0)};
}

// Averages the source over a width x height rectangle centred on (xc, yc). Up to one pixel each
// way it is a plain sample.
RGBQuad PicImage::SampleAreaColor(float xc, float yc, float width, float height, int32_t method,
                                  int32_t edgeMode) const {
    if (width <= 1 && height <= 1) return SamplePixelColor(xc, yc, method, edgeMode, nullptr);
    const PicFloatRect area(xc - width * 0.5f, yc - height * 0.5f, xc + width * 0.5f, yc + height * 0.5f);
    const int32_t xi1 = int32_t(area.Left() + 0.5f), yi1 = int32_t(area.Bottom() + 0.5f);
    const int32_t xi2 = int32_t(area.Right() + 0.5f), yi2 = int32_t(area.Top() + 0.5f);
    float red = 0, green = 0, blue = 0, alphaSum = 0;
    auto unit = [](int32_t x, int32_t y) {
        return PicFloatRect(float(x) - 0.5f, float(y) - 0.5f, float(x) + 0.5f, float(y) + 0.5f);
    };
    auto add = [&](int32_t x, int32_t y, float w) {
        AccumulateWeighted(GetPixelColorBounded(x, y, edgeMode, nullptr), w, red, green, blue, alphaSum);
    };
    if (width > 1 && height > 1) {
        // Pixels at the rim count by the part covered. With xc = 5.25 and width 3 the area runs
        // from 3.75 to 6.75: column 4 weighs 0.75, columns 5 and 6 weigh 1, column 7 weighs 0.25,
        // together 3.
        const PicFloatRect bl = area.Intersect(unit(xi1, yi1)), tr = area.Intersect(unit(xi2, yi2));
        const float wBL = bl.Width(), hBL = bl.Height(), wTR = tr.Width(), hTR = tr.Height();
        add(xi1, yi1, wBL * hBL);
        add(xi2, yi1, wTR * hBL);
        add(xi1, yi2, wBL * hTR);
        add(xi2, yi2, wTR * hTR);
        // Rim pixels between the corners are covered fully along the rim, so just the other
        // dimension weighs them.
        for (int32_t x = xi1 + 1; x < xi2; ++x) add(x, yi1, hBL), add(x, yi2, hTR);
        for (int32_t y = yi1 + 1; y < yi2; ++y) add(xi1, y, wBL), add(xi2, y, wTR);
        for (int32_t y = yi1 + 1; y < yi2; ++y)
            for (int32_t x = xi1 + 1; x < xi2; ++x) add(x, y, 1.0f);
    } else {
        for (int32_t y = yi1; y <= yi2; ++y)
            for (int32_t x = xi1; x <= xi2; ++x) {
                // One side is at most a pixel long, so each covered piece is interpolated at its
                // own centre and weighted by its area.
                const PicFloatRect part = area.Intersect(unit(x, y));
                const PicFloatPoint centre = part.Centre();
                AccumulateWeighted(SamplePixelColor(centre.x, centre.y, method, edgeMode, nullptr), part.Area(), red,
                                   green, blue, alphaSum);
            }
    }
    // The weights add up to the area, so dividing by it turns the sums into an average.
    const float a = area.Area();
    return RGBQuad{clampByte(blue / a), clampByte(green / a), clampByte(red / a),
                   alpha ? clampByte(alphaSum / a) : uint8_t(0)};
}

}  // namespace PicImage
