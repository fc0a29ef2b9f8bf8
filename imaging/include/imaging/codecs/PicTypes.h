#pragma once
// Plain records of the image codec library: the Windows bitmap header and
// colour quad the image object is built from, and the format ids.
#include <cstdint>

namespace PicImage {

// Blue, green, red, fourth byte (alpha or reserved).
struct RGBQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
    friend bool operator==(const RGBQuad&, const RGBQuad&) = default;
};
static_assert(sizeof(RGBQuad) == 4);

// Packed RGB: red in the low byte, then green, then blue.
constexpr uint32_t packRGB(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}

// BITMAPINFOHEADER, 40 bytes, little-endian as stored.
struct BitmapInfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// Format ids; 0 asks the dispatch to try every codec.
enum FormatId : uint32_t {
    FormatUnknown = 0,
    FormatBMP = 1,
    FormatGIF = 2,
    FormatJPG = 3,
    FormatPNG = 4,
    FormatICO = 5,
    FormatTIF = 6,
    FormatTGA = 7,
    FormatPCX = 8,
    FormatWBMP = 9,
    FormatWMF = 10,
};
constexpr uint32_t kFormatCount = 11;  // ids 0..10

// Upper bound of one image's pixel data.
constexpr uint64_t PICIMAGE_MAX_MEMORY = 268435456;

}  // namespace PicImage

namespace PicImage {

// Interpolation of the sampled reads; other values behave as smBilinear.
enum ESampleMethod : int32_t {
    smNearest = 1,
    smBilinear = 2,
    smBSpline = 3,
    smBicubic = 4,
    smBicubic2 = 5,
    smLanczos = 6,
    smBox = 7,
    smHermite = 8,
    smHamming = 9,
    smSinc = 10,
    smBlackman = 11,
    smBessel = 12,
    smGaussian = 13,
    smQuadratic = 14,
    smMitchell = 15,
    smCatmullRom = 16,
    smHanning = 17,
    smPower = 18,
};

// What a read outside the image yields; other values behave as emColor.
enum EEdgeMode : int32_t {
    emColor = 1,
    emBackground = 2,
    emTransparent = 3,
    emWrap = 4,
    emRepeat = 5,
    emMirror = 6,
};

}  // namespace PicImage
