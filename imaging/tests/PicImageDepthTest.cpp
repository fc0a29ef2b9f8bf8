// Bit-depth reduction and promotion and dithering to black and white over
// small images with known pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "testsupport/ScratchFolder.h"

using namespace ImagingTest;
using PicImage::RGBQuad;

namespace {

// An 8-bit identity grey image of W x H whose levels are given bottom row first.
PicImage::PicImage greyImage(int32_t width, int32_t height, const std::vector<int>& levels) {
    // Levels are read at y * width + x with y growing upwards, and nothing checks the vector's
    // size, so it must hold at least width * height entries. With the grey palette, index and grey
    // level are the same number, which lets the tests state levels as plain integers from 0 to
    // 255.
    PicImage::PicImage image(uint32_t(width), uint32_t(height), 8);
    image.SetGreyPalette();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.SetPixelIndex(x, y, uint8_t(levels[size_t(y * width + x)]));
    return image;
}

PicImage::PicImage uniformGrey(int32_t width, int32_t height, int level) {
    return greyImage(width, height, std::vector<int>(size_t(width * height), level));
}

// Pixel indexes bottom row first as '0'..'9' characters.
std::string indexes(const PicImage::PicImage& image) {
    // Each character is '0' plus the index, so an index above 9 runs on past '9': index 12 gives
    // '<'. Such strings still compare exactly, and RaiseKeepsEveryColour relies on that for its
    // sixteen-colour images.
    std::string out;
    for (int32_t y = 0; y < int32_t(image.GetHeight()); ++y)
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x) out += char('0' + image.GetPixelIndex(x, y));
    return out;
}

// A 24-bit image has no palette, so its pixels are written as colours. RGBQuad lists blue, green,
// red and a fourth byte in that order: {0, 0, 255, 0} is red.
PicImage::PicImage colourImage(int32_t width, int32_t height, RGBQuad colour) {
    PicImage::PicImage image(uint32_t(width), uint32_t(height), 24);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.SetPixelColor(x, y, colour);
    return image;
}

const std::vector<int> kMidGreys = {74,  83,  81,  152, 103, 138, 124, 114, 69,  100, 170, 160,
                                    190, 155, 199, 173, 188, 128, 69,  67,  153, 179, 141, 157};

}  // namespace

// The first characters of method 0 can be followed by hand: 74 goes black, 7/16 of that error
// lifts 83 to 115, still black, and 7/16 of 115 lifts 81 to 131, which goes white, giving "001".
// The scan therefore starts at the bottom left, and a change of weights or direction can alter the
// strings.
TEST(PicDither, ErrorDiffusionKernels) {
    // Expected patterns from an independent model of each kernel over one 6 x 4 image.
    const struct {
        int32_t method;
        const char* expected;
    } cases[] = {
        {0, "001010100101111110000101"}, {2, "000101110011101110001101"}, {3, "000101100110111110001011"},
        {4, "000101100110111110001101"}, {5, "000101100110111110001001"}, {6, "000100110011111110001101"},
        {9, "001010100101111110000101"},  // unknown methods fall back to Floyd-Steinberg
        {-1, "001010100101111110000101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method));
        PicImage::PicImage image = greyImage(6, 4, kMidGreys);
        ASSERT_TRUE(image.DitherToMonochrome(c.method));
        ASSERT_EQ(image.GetBpp(), 1u);
        EXPECT_EQ(indexes(image), c.expected);
        // Index 0 must be black and index 1 white, because the other dithering tests read '1' as
        // white without looking at the palette.
        EXPECT_EQ(image.GetPaletteColor(0), (RGBQuad{0, 0, 0, 0}));
        EXPECT_EQ(image.GetPaletteColor(1), (RGBQuad{255, 255, 255, 0}));
    }
}

// The ordered limit is 255 * 16 / 255 = 16 for white, above the largest matrix entry 15, and 0 for
// black, with no entry below it. Error diffusion has no error to pass on at either level. A width
// of 9 also leaves a partly used byte at the end of each one-bit row.
TEST(PicDither, UniformBlackAndWhiteStayPureForEveryMethod) {
    for (int32_t method = 0; method <= 9; ++method)
        for (const int level : {0, 255}) {
            SCOPED_TRACE("method " + std::to_string(method) + " level " + std::to_string(level));
            PicImage::PicImage image = uniformGrey(9, 7, level);
            ASSERT_TRUE(image.DitherToMonochrome(method));
            EXPECT_EQ(indexes(image), std::string(63, level ? '1' : '0'));
        }
}

TEST(PicDither, DiffusionKeepsTheMeanLevel) {
    // Every kernel spreads the whole error, so the white share follows the grey level.
    for (const int32_t method : {0, 2, 3, 4, 5, 6})
        for (const int level : {32, 64, 128, 200}) {
            SCOPED_TRACE("method " + std::to_string(method) + " level " + std::to_string(level));
            PicImage::PicImage image = uniformGrey(48, 48, level);
            ASSERT_TRUE(image.DitherToMonochrome(method));
            const std::string bits = indexes(image);
            const double share = double(std::count(bits.begin(), bits.end(), '1')) / double(bits.size());
            // The tolerance of 0.04 is about 92 of the 2304 pixels. Level 64, for example, expects
            // a share of 0.251, so anything from roughly 0.211 to 0.291 passes.
            EXPECT_NEAR(share, level / 255.0, 0.04);
        }
}

// The integer division decides how many of the 16 matrix cells turn white: level 1 gives 0 cells,
// 16 gives 1, 128 gives 8, 200 gives 12 and 254 gives 15. Masking with 3 repeats the matrix over
// the 8 x 8 image, with its first row at the bottom.
TEST(PicDither, OrderedMatrixSetsPixelsBelowTheThreshold) {
    static const int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (const int level : {1, 16, 128, 200, 254}) {
        SCOPED_TRACE("level " + std::to_string(level));
        PicImage::PicImage image = uniformGrey(8, 8, level);
        ASSERT_TRUE(image.DitherToMonochrome(1));
        std::string expected;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) expected += kMatrix[y & 3][x & 3] < level * 16 / 255 ? '1' : '0';
        EXPECT_EQ(indexes(image), expected);
        // Checks the test's own formula with a fixed number: 128 * 16 / 255 = 8, so half of the 64
        // pixels are white.
        if (level == 128) {
            EXPECT_EQ(std::count(expected.begin(), expected.end(), '1'), 32);
        }
    }
}

// Each of the 16 cells gets its own threshold as grey level, so one small image tests the whole
// matrix, and swapping two entries would turn one of the pixels the wrong way. The largest level
// is 240 + 1 = 241, still within a byte.
TEST(PicDither, BayerThresholds) {
    static const int kBayer[4][4] = {{0, 192, 48, 240}, {128, 64, 176, 112}, {32, 224, 16, 208}, {160, 96, 144, 80}};
    // A pixel at its threshold stays black; one level above turns white.
    for (const int offset : {0, 1}) {
        std::vector<int> levels;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) levels.push_back(std::min(255, kBayer[y][x] + offset));
        PicImage::PicImage image = greyImage(4, 4, levels);
        ASSERT_TRUE(image.DitherToMonochrome(7));
        EXPECT_EQ(indexes(image), std::string(16, offset ? '1' : '0'));
    }
}

// Grey 76 gives the limit 76 * 16 / 255 = 4. Only the entries 0 and 2 of the bottom row lie below
// it; the 4 in the row above does not, as the comparison is strict. The expected string is
// "101000".
TEST(PicDither, ColourImageIsGreyedFirstAndKeepsPlanes) {
    PicImage::PicImage image = colourImage(3, 2, RGBQuad{0, 0, 255, 0});  // pure red: grey 76
    image.AlphaCreate();
    image.AlphaSet(1, 1, 9);
    image.SelectionCreate();
    // The rectangle is given as left, top, right, bottom with y growing upwards, so the top value
    // 1 is larger than the bottom value 0.
    image.SelectionAddRect(0, 1, 2, 0);
    ASSERT_TRUE(image.DitherToMonochrome(1));
    EXPECT_EQ(image.GetBpp(), 1u);
    EXPECT_EQ(image.AlphaGet(1, 1), 9);
    EXPECT_TRUE(image.SelectionIsValid());
    std::string expected;
    static const int kMatrix[2][3] = {{0, 8, 2}, {12, 4, 14}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) expected += kMatrix[y][x] < 76 * 16 / 255 ? '1' : '0';
    EXPECT_EQ(indexes(image), expected);
}

// An image that already has one bit per pixel counts as success and keeps its own palette, so its
// index 0 need not be black. SetPaletteColor takes red, green, blue, while RGBQuad starts with
// blue, hence 10, 20, 30 read back as 30, 20, 10.
TEST(PicDither, OneBitImageAndEmptyImage) {
    PicImage::PicImage mono(5, 3, 1);
    mono.SetPaletteColor(0, 10, 20, 30);
    mono.Clear(0);
    ASSERT_TRUE(mono.DitherToMonochrome(0));
    EXPECT_EQ(mono.GetPaletteColor(0), (RGBQuad{30, 20, 10, 0}));  // untouched
    PicImage::PicImage empty;
    EXPECT_FALSE(empty.DitherToMonochrome(0));
}

// The escape flag is set before the call, yet the call reports success and the image has already
// changed to one bit. Only depth and width are compared, not the pixels.
TEST(PicDither, EscapeKeepsThePartialPicture) {
    PicImage::PicImage image = uniformGrey(4, 4, 255);
    image.SetEscape(1);
    ASSERT_TRUE(image.DitherToMonochrome(0));
    EXPECT_EQ(image.GetBpp(), 1u);
    EXPECT_EQ(image.GetWidth(), 4u);
}

TEST(PicDither, ImageMagickSeesTwoColoursAndOurWhiteCount) {
    if (!haveProgram("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    std::vector<int> ramp;
    // 7 and 256 share no factor, so the 1200 steps pass through every grey level, each four or
    // five times.
    for (int i = 0; i < 40 * 30; ++i) ramp.push_back((i * 7) % 256);
    PicImage::PicImage image = greyImage(40, 30, ramp);
    ASSERT_TRUE(image.DitherToMonochrome(4));
    const std::string bits = indexes(image);
    const Bytes bmp = encodeToBytes(image, PicImage::FormatBMP);
    ASSERT_FALSE(bmp.empty()) << image.GetLastError();
    ScratchFolder folder;
    const std::string path = writeBytes(folder, "dither.bmp", bmp);
    // With white as 1.0 and black as 0, mean * w * h is the number of white pixels, while %k
    // counts the distinct colours. The output has the form "2 N" and is compared as a whole
    // string.
    const Bytes out = runCommand("convert " + quote(path) + " -format '%k %[fx:round(mean*w*h)]' info:");
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "2 " + std::to_string(std::count(bits.begin(), bits.end(), '1')));
}

// A refused call must leave the depth alone, whereas asking for the present depth succeeds and
// leaves indexes and palette as they were. Level 7 prints as the single digit '7'.
TEST(PicDepth, DecreaseRefusals) {
    PicImage::PicImage image = uniformGrey(3, 3, 7);
    EXPECT_FALSE(image.DecreaseBpp(24, false));
    EXPECT_STREQ(image.GetLastError(), "DecreaseBpp: target BPP greater than source BPP");
    EXPECT_EQ(image.GetBpp(), 8u);
    // Same depth without important colours: nothing to do.
    ASSERT_TRUE(image.DecreaseBpp(8, false));
    EXPECT_EQ(indexes(image), std::string(9, '7'));
    EXPECT_TRUE(image.IsGreyScale());
    PicImage::PicImage empty;
    EXPECT_FALSE(empty.DecreaseBpp(1, false));
}

TEST(PicDepth, DecreaseToImportantColoursOfTheGivenPalette) {
    std::vector<int> levels;
    for (int i = 0; i < 32; ++i) levels.push_back(i * 8);
    PicImage::PicImage image = greyImage(8, 4, levels);
    std::vector<RGBQuad> grey(256);
    for (int i = 0; i < 256; ++i) grey[size_t(i)] = RGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    // Only the first 16 entries of the 256 may be used, although the depth stays 8. The nearest
    // grey to level 8 is entry 8, but level 16 and all above it end at entry 15, which is the
    // min() checked below.
    ASSERT_TRUE(image.DecreaseBpp(8, false, grey.data(), 16));
    EXPECT_EQ(image.GetHeader().clrImportant, 16u);
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(image.GetPixelIndex(i % 8, i / 8), std::min(i * 8, 15)) << i;
}

TEST(PicDepth, DecreaseColourToStandardPalettes) {
    // Colours of the standard palettes come through exactly.
    const struct {
        uint32_t bits;
        RGBQuad colour;
    } cases[] = {
        {1, {255, 255, 255, 0}}, {1, {0, 0, 0, 0}},       {4, {0, 0, 128, 0}},  {4, {192, 192, 192, 0}},
        {4, {255, 255, 0, 0}},   {8, {51, 102, 153, 0}},  {8, {0, 0, 255, 0}},  {8, {255, 204, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("bits " + std::to_string(c.bits));
        PicImage::PicImage image = colourImage(5, 3, c.colour);
        // Black is in each of the standard palettes, so a second colour in the far corner shows
        // that pixels are mapped one by one.
        image.SetPixelColor(4, 2, RGBQuad{0, 0, 0, 0});
        ASSERT_TRUE(image.DecreaseBpp(c.bits, false));
        ASSERT_EQ(image.GetBpp(), c.bits);
        EXPECT_EQ(image.GetPixelColor(0, 0, false), c.colour);
        EXPECT_EQ(image.GetPixelColor(4, 2, false), (RGBQuad{0, 0, 0, 0}));
    }
}

// The two shapes separate the directions: a 2 x 1 image can pass error only to the right, a 1 x 2
// image only to the row above. Level 100 would reach just 125 in the column, still nearer to
// black, while 105 passes the middle. The plain cases show that both stay black without diffusion.
TEST(PicDepth, DecreaseWithErrorDiffusionSpreadsTheError) {
    const RGBQuad g100{100, 100, 100, 0}, g105{105, 105, 105, 0};
    const struct {
        const char* name;
        int32_t width, height;
        RGBQuad colour;
        bool diffuse;
        const char* expected;
    } cases[] = {
        // 100 -> black, error 100; right neighbour 100 + 43 = 143 -> white.
        {"row", 2, 1, g100, true, "01"},
        {"row plain", 2, 1, g100, false, "00"},
        // Row above: 105 + 105 x 4 / 16 = 131 -> white.
        {"column", 1, 2, g105, true, "01"},
        {"column plain", 1, 2, g105, false, "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PicImage::PicImage image = colourImage(c.width, c.height, c.colour);
        ASSERT_TRUE(image.DecreaseBpp(1, c.diffuse));
        EXPECT_EQ(indexes(image), c.expected);
    }
    // The white share of a mid grey follows its level (14/16 of the error is spread).
    PicImage::PicImage grey = colourImage(40, 40, RGBQuad{128, 128, 128, 0});
    ASSERT_TRUE(grey.DecreaseBpp(1, true));
    const std::string bits = indexes(grey);
    EXPECT_NEAR(double(std::count(bits.begin(), bits.end(), '1')) / double(bits.size()), 0.5, 0.08);
}

// Neither plane depends on the palette, so the alpha value and the selection must survive the
// change of pixel format. The rectangle covers x 1 to 3 and y 1 to 3, which puts (2, 2) inside and
// (0, 0) outside.
TEST(PicDepth, DecreaseKeepsSelectionAndAlpha) {
    PicImage::PicImage image = colourImage(4, 4, RGBQuad{10, 200, 30, 0});
    image.AlphaCreate();
    image.AlphaSet(2, 3, 77);
    image.SelectionCreate();
    image.SelectionAddRect(1, 3, 3, 1);
    ASSERT_TRUE(image.DecreaseBpp(4, true));
    EXPECT_EQ(image.GetBpp(), 4u);
    EXPECT_EQ(image.AlphaGet(2, 3), 77);
    ASSERT_TRUE(image.SelectionIsValid());
    EXPECT_TRUE(image.SelectionIsInside(2, 2));
    EXPECT_FALSE(image.SelectionIsInside(0, 0));
}

// Accepted targets are 4, 8 and 24 when they are not below the present depth; an equal depth
// succeeds without a change. Going down, or asking for 16 or 32, returns false and must leave
// depth and pixels as they were.
TEST(PicDepth, RaiseKeepsEveryColour) {
    const struct {
        uint32_t from, to;
        bool ok;
        uint32_t resultBpp;
    } cases[] = {
        {1, 4, true, 4},  {1, 8, true, 8},  {4, 8, true, 8},    {1, 24, true, 24},  {4, 24, true, 24},
        {8, 24, true, 24}, {4, 4, true, 4}, {24, 24, true, 24}, {8, 4, false, 8},   {24, 8, false, 24},
        {8, 16, false, 8}, {4, 1, false, 4}, {8, 32, false, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        PicImage::PicImage image(7, 3, c.from);
        const uint32_t colours = image.GetNumColors();
        // The second component, 255 - i, differs for each entry, so no two palette colours are
        // equal and a wrong index shows as a wrong colour. At 24 bits there are no palette entries
        // and the loop does nothing.
        for (uint32_t i = 0; i < colours; ++i) image.SetPaletteColor(i, uint8_t(i * 13), uint8_t(255 - i), uint8_t(i * 7));
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 7; ++x) {
                if (colours)
                    image.SetPixelIndex(x, y, uint8_t((x + 3 * y) % colours));
                else
                    image.SetPixelColor(x, y, RGBQuad{uint8_t(x), uint8_t(y), 9, 0});
            }
        PicImage::PicImage before(image);
        EXPECT_EQ(image.RaiseBitDepth(c.to), c.ok);
        EXPECT_EQ(image.GetBpp(), c.resultBpp);
        EXPECT_EQ(rgbTopDown(image), rgbTopDown(before));
        // Indexes can be compared only while a palette remains; at 24 bits the colour comparison
        // above has to suffice.
        if (c.resultBpp != 24 && c.ok) {
            EXPECT_EQ(indexes(image), indexes(before));
        }
    }
}

// Index 2 is both the background and the transparent index, with fourth byte 0; index 5 has 128
// and is used at (1, 1) alone. After the promotion there is no index left, so transparency has to
// be found through the colour and the fourth bytes through the alpha plane.
TEST(PicDepth, RaiseToColourKeepsTransparencyAndPaletteAlpha) {
    PicImage::PicImage image(3, 2, 4);
    image.SetPaletteColor(2, RGBQuad{1, 2, 3, 0});
    image.SetPaletteColor(5, RGBQuad{40, 50, 60, 128});
    image.Clear(2);
    image.SetPixelIndex(1, 1, 5);
    image.SetTransparentIndex(2);
    ASSERT_TRUE(image.RaiseBitDepth(24));
    EXPECT_EQ(image.GetBpp(), 24u);
    EXPECT_TRUE(image.IsTransparent(0, 0));
    EXPECT_FALSE(image.IsTransparent(1, 1));
    ASSERT_TRUE(image.AlphaIsValid());  // the palette's fourth bytes became the alpha plane
    EXPECT_EQ(image.AlphaGet(1, 1), 128);
    EXPECT_EQ(image.AlphaGet(0, 0), 0);
    EXPECT_EQ(image.GetPixelColor(1, 1, false), (RGBQuad{40, 50, 60, 0}));
}
