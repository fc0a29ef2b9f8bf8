// Flips, quarter turns, grey conversion and negative over small images
// with known pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"

using namespace ImagingTest;

namespace {

// A W x H image of the depth whose pixel (x, y) holds index (or grey level) f(x, y).
PicImage::PicImage indexed(uint32_t bpp, uint32_t width, uint32_t height) {
    PicImage::PicImage image(width, height, bpp);
    image.SetGreyPalette();
    // The level count is 2, 16 or 256, and the modulo keeps each index inside the palette. At 4
    // bits pixel (3, 2) gets (9 + 10) % 16 = 3.
    const uint32_t levels = 1u << bpp;
    for (int32_t y = 0; y < int32_t(height); ++y)
        for (int32_t x = 0; x < int32_t(width); ++x) image.SetPixelIndex(x, y, uint8_t((3 * x + 5 * y) % levels));
    return image;
}

// RGBQuad lists blue first, so blue holds x, green holds y and red a mix of both. For sides up to
// 256 no two pixels share a colour, so a pixel moved to the wrong place shows up.
PicImage::PicImage colour(uint32_t width, uint32_t height) {
    PicImage::PicImage image(width, height, 24);
    for (int32_t y = 0; y < int32_t(height); ++y)
        for (int32_t x = 0; x < int32_t(width); ++x)
            image.SetPixelColor(x, y, PicImage::RGBQuad{uint8_t(x), uint8_t(y), uint8_t(x * 16 + y), 0});
    return image;
}

// Flattens the picture row by row into packed 0xRRGGBB values, so two images can be compared in a
// single EXPECT_EQ. Alpha is not part of the result.
std::vector<uint32_t> pixels(const PicImage::PicImage& image) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < int32_t(image.GetHeight()); ++y)
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x) {
            const PicImage::RGBQuad c = image.GetPixelColor(x, y, false);
            out.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
        }
    return out;
}

// One transform together with its expected geometry. The test walks over the destination and asks
// source where each pixel came from, so source is the inverse of the movement the transform makes.
struct Mapping {
    const char* name;
    std::function<bool(PicImage::PicImage&)> apply;
    // True for the quarter turns, where a W x H source gives an H x W result.
    bool swapsSize;
    // Source pixel of destination (x, y), for a source of W x H.
    std::function<std::pair<int32_t, int32_t>(int32_t, int32_t, int32_t, int32_t)> source;
};

// Example for an 11 x 5 source: after TurnLeft the result is 5 x 11 and its pixel (0, 0) comes
// from (0, 4), while after TurnRight it comes from (10, 0).
const Mapping kMappings[] = {
    {"FlipVertical", [](PicImage::PicImage& i) { return i.FlipVertical(); }, false,
     [](int32_t x, int32_t y, int32_t, int32_t H) { return std::pair{x, H - 1 - y}; }},
    {"FlipHorizontal", [](PicImage::PicImage& i) { return i.FlipHorizontal(); }, false,
     [](int32_t x, int32_t y, int32_t W, int32_t) { return std::pair{W - 1 - x, y}; }},
    {"TurnLeft", [](PicImage::PicImage& i) { return i.TurnLeft(); }, true,
     [](int32_t x, int32_t y, int32_t, int32_t H) { return std::pair{y, H - 1 - x}; }},
    {"TurnRight", [](PicImage::PicImage& i) { return i.TurnRight(); }, true,
     [](int32_t x, int32_t y, int32_t W, int32_t) { return std::pair{W - 1 - y, x}; }},
    {"Turn180", [](PicImage::PicImage& i) { return i.Turn180(); }, false,
     [](int32_t x, int32_t y, int32_t W, int32_t H) { return std::pair{W - 1 - x, H - 1 - y}; }},
};

// Runs five transforms at four depths and three sizes, 60 cases in all. Colour and alpha are
// compared separately, since a transform has to move both.
TEST(PicTransform, EveryMappingAtEveryDepth) {
    // Widths that are no multiple of 8 exercise the row fill of 1- and 4-bit rows.
    for (const Mapping& m : kMappings)
        for (const uint32_t bpp : {1u, 4u, 8u, 24u})
            for (const auto& [W, H] : {std::pair{11, 5}, std::pair{1, 3}, std::pair{70, 67}}) {
                SCOPED_TRACE(std::string(m.name) + " bpp " + std::to_string(bpp) + " " + std::to_string(W) + "x" +
                             std::to_string(H));
                PicImage::PicImage source = bpp == 24 ? colour(uint32_t(W), uint32_t(H)) : indexed(bpp, uint32_t(W), uint32_t(H));
                // The alpha plane must exist before AlphaSet can fill it. Its pattern x + 7 * y
                // wraps at 256, so (69, 66) holds 531 - 512 = 19.
                source.AlphaCreate();
                for (int32_t y = 0; y < H; ++y)
                    for (int32_t x = 0; x < W; ++x) source.AlphaSet(x, y, uint8_t(x + 7 * y));
                // The transform works in place on this copy, and source stays untouched as the
                // reference for the pixel loop.
                PicImage::PicImage image(source);
                ASSERT_TRUE(m.apply(image));
                const int32_t w = m.swapsSize ? H : W, h = m.swapsSize ? W : H;
                // The size is asserted before the pixels, because the loop below takes its limits
                // from w and h and would otherwise ask for coordinates the image does not have.
                ASSERT_EQ(int32_t(image.GetWidth()), w);
                ASSERT_EQ(int32_t(image.GetHeight()), h);
                ASSERT_EQ(image.GetBpp(), bpp);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        const auto [sx, sy] = m.source(x, y, W, H);
                        ASSERT_EQ(image.GetPixelColor(x, y, false), source.GetPixelColor(sx, sy, false)) << x << "," << y;
                        ASSERT_EQ(image.AlphaGet(x, y), source.AlphaGet(sx, sy)) << x << "," << y;
                    }
            }
}

TEST(PicTransform, TurnsUndoEachOther) {
    for (const uint32_t bpp : {1u, 4u, 8u, 24u}) {
        SCOPED_TRACE(bpp);
        PicImage::PicImage source = bpp == 24 ? colour(13, 9) : indexed(bpp, 13, 9);
        PicImage::PicImage image(source);
        // The left turn makes the 13 x 9 image 9 x 13 and the right turn brings it back. Unequal
        // sides matter here: a turn that forgot to swap them would go unnoticed on a square.
        ASSERT_TRUE(image.TurnLeft());
        ASSERT_TRUE(image.TurnRight());
        EXPECT_EQ(pixels(image), pixels(source));
        // Into a destination: the source stays as it was.
        PicImage::PicImage turned;
        // With a destination argument the result goes into turned, and image must still equal
        // source afterwards. The call without an argument below turns the image in place, and two
        // half turns give the original.
        ASSERT_TRUE(image.Turn180(&turned));
        EXPECT_EQ(pixels(image), pixels(source));
        ASSERT_TRUE(turned.Turn180());
        EXPECT_EQ(pixels(turned), pixels(source));
    }
}

// A selection has to follow the pixels it covers. The expected edges are computed from the box
// read before the turn, not from the arguments of SelectionAddRect, so the test does not depend on
// how that call stores them.
TEST(PicTransform, TurnRightMovesTheSelectionBox) {
    PicImage::PicImage image = colour(10, 6);
    ASSERT_TRUE(image.SelectionAddRect(2, 5, 7, 1));
    int32_t before[4];
    image.SelectionGetBox(before);
    ASSERT_TRUE(image.TurnRight());
    int32_t after[4];
    image.SelectionGetBox(after);
    // (l, t, r, b) becomes (b, W - l, t, W - r).
    EXPECT_EQ(after[0], before[3]);
    // Columns become rows counted from the other end, hence the subtraction from the old width 10:
    // a left edge of 2 becomes a top edge of 8.
    EXPECT_EQ(after[1], 10 - before[0]);
    EXPECT_EQ(after[2], before[1]);
    EXPECT_EQ(after[3], 10 - before[2]);
}

// A default constructed image has no pixels, and each operation must report that by returning
// false.
TEST(PicTransform, NoPixelsFails) {
    PicImage::PicImage empty;
    EXPECT_FALSE(empty.FlipVertical());
    EXPECT_FALSE(empty.FlipHorizontal());
    EXPECT_FALSE(empty.TurnLeft());
    EXPECT_FALSE(empty.TurnRight());
    EXPECT_FALSE(empty.Turn180());
    EXPECT_FALSE(empty.ConvertToGrey());
    EXPECT_FALSE(empty.MakeNegative());
}

// The greys fit the usual weights 0.299, 0.587 and 0.114 for red, green and blue, with the
// fraction dropped: 255 * 0.587 = 149.7 gives 149. The entries are blue first, so the first case
// is pure red.
TEST(PicGrey, ColoursBecomeWeightedGreys) {
    const struct {
        PicImage::RGBQuad colour;
        uint8_t grey;
    } cases[] = {{{0, 0, 255, 0}, 76}, {{0, 255, 0, 0}, 149}, {{255, 0, 0, 0}, 29}, {{255, 255, 255, 0}, 255},
                 {{0, 0, 0, 0}, 0}};
    for (const uint32_t bpp : {24u, 8u, 4u, 1u}) {
        SCOPED_TRACE(bpp);
        PicImage::PicImage image(5, 2, bpp);
        // A 1-bit image has two palette entries, so only the first two colours can be tested
        // there.
        const uint32_t checked = bpp == 1 ? 2 : 5;
        for (uint32_t i = 0; i < checked; ++i) {
            if (bpp == 24) {
                image.SetPixelColor(int32_t(i), 1, cases[i].colour);
            } else {
                const uint32_t index = i;
                // Below 24 bits the colour goes into the palette and the pixel holds its index, so
                // the conversion has to look through the palette to find the grey.
                image.SetPaletteColor(index, cases[i].colour);
                image.SetPixelIndex(int32_t(i), 1, uint8_t(index));
            }
        }
        image.AlphaCreate();
        // One alpha value that differs from its surroundings shows that the alpha plane survives
        // the change of depth.
        image.AlphaSet(2, 1, 9);
        ASSERT_TRUE(image.ConvertToGrey());
        EXPECT_EQ(image.GetBpp(), 8u);
        EXPECT_TRUE(image.IsGreyScale());
        EXPECT_EQ(image.AlphaGet(2, 1), 9);
        // The result has a grey ramp as palette, so the index itself is the grey level.
        for (uint32_t i = 0; i < checked; ++i) EXPECT_EQ(image.GetPixelIndex(int32_t(i), 1), cases[i].grey) << i;
    }
}

TEST(PicNegative, ByDepthAndPalette) {
    // 24 bits: every byte inverted, row fill and transparent colour included.
    PicImage::PicImage rgb(1, 1, 24);
    rgb.SetPixelColor(0, 0, PicImage::RGBQuad{10, 20, 30, 0});
    // A 24-bit row of one pixel takes three bytes and is filled up to four, so byte 3 is row fill
    // and belongs to no pixel.
    rgb.GetRow(0)[3] = 0x0F;
    rgb.SetTransparentColor(PicImage::RGBQuad{1, 2, 3, 0});
    ASSERT_TRUE(rgb.MakeNegative());
    EXPECT_EQ(rgb.GetPixelColor(0, 0, false), (PicImage::RGBQuad{245, 235, 225, 0}));
    EXPECT_EQ(rgb.GetRow(0)[3], 0xF0);
    // The red part was 3, the third member of RGBQuad, and 255 - 3 = 252.
    EXPECT_EQ(rgb.GetTransparentColor().red, 252);

    // A colour palette: only the palette changes.
    PicImage::PicImage palette(2, 1, 8);
    palette.SetPaletteColor(0, uint8_t(200), uint8_t(0), uint8_t(0));
    palette.SetPixelIndex(1, 0, 0);
    ASSERT_TRUE(palette.MakeNegative());
    EXPECT_EQ(palette.GetPixelIndex(1, 0), 0);
    // This SetPaletteColor overload takes red first while RGBQuad starts with blue, so red 200
    // comes back as the third value, 55.
    EXPECT_EQ(palette.GetPaletteColor(0), (PicImage::RGBQuad{255, 255, 55, 0}));

    // A grey ramp: the indices change, and with a selection only the selected ones.
    PicImage::PicImage grey = indexed(8, 4, 1);
    // The four pixels hold 0, 3, 6 and 9, so the selected last one must become 246 while the first
    // stays 0.
    const uint8_t first = grey.GetPixelIndex(0, 0), last = grey.GetPixelIndex(3, 0);
    grey.SelectionAddRect(3, 1, 4, 0);
    ASSERT_TRUE(grey.MakeNegative());
    EXPECT_EQ(grey.GetPixelIndex(0, 0), first);
    EXPECT_EQ(grey.GetPixelIndex(3, 0), 255 - last);
}

}  // namespace
