// Crop, canvas extension and fit, and the three resizers over small images
// with known pixels, and larger cases against ImageMagick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"

using namespace ImagingTest;
using PicImage::RGBQuad;

namespace {

// 24-bit image whose pixel (x, y) has red = x, green = y, blue = 10 x + y.
PicImage::PicImage grid(uint32_t width, uint32_t height) {
    // RGBQuad lists blue first, so the initialiser below runs blue, green, red. Blue is cast to a
    // byte and would wrap above 255; the highest value in this file's grids is 99, in the 10 x 10
    // one.
    PicImage::PicImage image(width, height, 24);
    for (int32_t y = 0; y < int32_t(height); ++y)
        for (int32_t x = 0; x < int32_t(width); ++x)
            image.SetPixelColor(x, y, RGBQuad{uint8_t(10 * x + y), uint8_t(y), uint8_t(x), 0});
    return image;
}

// On a flat image a correct average equals the input colour wherever it is taken, so a deviation
// points to lost or doubled weight rather than to a shifted position.
PicImage::PicImage uniform(uint32_t width, uint32_t height, RGBQuad colour) {
    PicImage::PicImage image(width, height, 24);
    for (int32_t y = 0; y < int32_t(height); ++y)
        for (int32_t x = 0; x < int32_t(width); ++x) image.SetPixelColor(x, y, colour);
    return image;
}

}  // namespace

// CropTo counts its rows from the top and leaves out the right and bottom edges, while pixel reads
// count stored rows from the bottom. The 20-row grid is tall enough to show a mix-up: keeping the
// wrong half would give green 0..9.
TEST(PicImageCrop, KeepsTheRequestedRows) {
    PicImage::PicImage image = grid(6, 20);
    image.SetXDpi(300);
    ASSERT_TRUE(image.CropTo(0, 0, 6, 10));
    ASSERT_EQ(image.GetWidth(), 6u);
    ASSERT_EQ(image.GetHeight(), 10u);
    // The top ten rows of the picture are stored rows 10..19.
    EXPECT_EQ(image.GetPixelColor(2, 0).green, 10);
    EXPECT_EQ(image.GetPixelColor(2, 9).green, 19);
    // The resolution is not carried through the crop: the result reports 96, not the 300 set
    // above.
    EXPECT_EQ(image.GetXDpi(), 96);
    // On a palette image the crop has to keep the transparent index and the whole palette, even
    // though just 2 x 2 pixels remain.
    PicImage::PicImage grey(4, 4, 8);
    grey.SetGreyPalette();
    grey.SetTransparentIndex(3);
    ASSERT_TRUE(grey.CropTo(1, 1, 3, 3));
    EXPECT_EQ(grey.GetTransparentIndex(), 3);
    EXPECT_EQ(grey.GetNumColors(), 256u);

    // Equal left and right edges describe an empty area, which is refused. The image stays usable
    // and serves as the source of the next crop.
    PicImage::PicImage same = grid(6, 20);
    EXPECT_FALSE(same.CropTo(5, 0, 5, 20));
    PicImage::PicImage target;
    // Sorted, this is columns 1..4 and rows 2..5 from the top, so 3 x 3 pixels. In stored rows the
    // area starts at 20 - 5 = 15, hence red 1 and green 15 at (0, 0).
    const int32_t rect[4] = {4, 2, 1, 5};  // reversed corners are put in order
    ASSERT_TRUE(same.CropTo(rect, &target));
    // With a target given, the result goes there and the source keeps its size.
    EXPECT_EQ(same.GetWidth(), 6u);
    ASSERT_EQ(target.GetWidth(), 3u);
    ASSERT_EQ(target.GetHeight(), 3u);
    EXPECT_EQ(target.GetPixelColor(0, 0).red, 1);
    EXPECT_EQ(target.GetPixelColor(0, 0).green, 15);
}

TEST(PicImageCanvas, ExtendBySizeAndFit) {
    PicImage::PicImage image = grid(10, 10);
    const RGBQuad canvas{1, 2, 3, 0};
    // Three extra pixels each way are split by integer division, 3 / 2 = 1, and the remainder goes
    // to the right and the bottom. Since stored rows start at the bottom, the old picture lands in
    // columns 1..10 and stored rows 2..11.
    ASSERT_TRUE(image.ExtendCanvas(13, 13, canvas));
    ASSERT_EQ(image.GetWidth(), 13u);
    // One column on the left, two on the right, one row on top, two at the bottom.
    EXPECT_EQ(image.GetPixelColor(0, 5), canvas);
    // Old pixel (0, 0) has red 0 and green 0, which differ from the canvas values 3 and 2, so
    // these reads tell picture from border.
    EXPECT_EQ(image.GetPixelColor(1, 2).red, 0);
    EXPECT_EQ(image.GetPixelColor(1, 2).green, 0);
    EXPECT_EQ(image.GetPixelColor(11, 5), canvas);
    EXPECT_EQ(image.GetPixelColor(10, 5).red, 9);
    EXPECT_EQ(image.GetPixelColor(5, 1), canvas);
    EXPECT_EQ(image.GetPixelColor(5, 11).green, 9);
    EXPECT_EQ(image.GetPixelColor(5, 12), canvas);
    // The image is 13 x 13 by now; a smaller canvas is refused instead of cropping, and so is a
    // negative border width.
    EXPECT_FALSE(image.ExtendCanvas(5, 5, canvas));
    EXPECT_FALSE(image.ExtendCanvas(-1, 0, 0, 0, canvas));

    PicImage::PicImage wide = uniform(200, 100, RGBQuad{200, 100, 50, 0});
    PicImage::PicImage fitted;
    // The width sets the scale: 200 to 100 halves the picture to 100 x 50. The 50 spare rows are
    // shared, 25 below and 25 above, so the picture fills rows 25..74.
    ASSERT_TRUE(wide.FitIntoCanvas(100, 100, canvas, &fitted));
    EXPECT_EQ(wide.GetWidth(), 200u);
    ASSERT_EQ(fitted.GetWidth(), 100u);
    ASSERT_EQ(fitted.GetHeight(), 100u);
    // Rows 24 and 75 are the border rows next to the picture, where a placement off by one would
    // show.
    for (int32_t y : {0, 24, 75, 99}) EXPECT_EQ(fitted.GetPixelColor(50, y), canvas) << y;
    for (int32_t y : {25, 50, 74}) EXPECT_EQ(fitted.GetPixelColor(50, y), (RGBQuad{200, 100, 50, 0})) << y;
}

TEST(PicImageResize, BasicAreaAndBilinear) {
    PicImage::PicImage image = grid(4, 4);
    PicImage::PicImage big = grid(4, 4);
    // Each output pixel covers a 2 x 2 block. For x = 1 the red mean of 2 and 3 is 2.5, stored as
    // 2, and the formula below gives 5 / 2 = 2.
    ASSERT_TRUE(image.ResizeBasic(2, 2));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) {
            const RGBQuad c = image.GetPixelColor(x, y);
            EXPECT_EQ(c.red, (4 * x + 1) / 2) << x << "," << y;  // mean of 2x, 2x+1 truncated
            EXPECT_EQ(c.green, (4 * y + 1) / 2) << x << "," << y;
        }
    // Enlarging by two puts output x at source position x / 2 and interpolates between neighbours
    // there.
    ASSERT_TRUE(big.ResizeBasic(8, 8));
    EXPECT_EQ(big.GetPixelColor(0, 0).red, 0);
    EXPECT_EQ(big.GetPixelColor(1, 0).red, 0);  // 0 + (1 - 0) x 0.5 truncates
    EXPECT_EQ(big.GetPixelColor(2, 0).red, 1);
    // Output 7 maps to 3.5, beyond the last source column 3, so nothing from outside the image may
    // mix in.
    EXPECT_EQ(big.GetPixelColor(7, 7).red, 3);
    EXPECT_FALSE(big.ResizeBasic(0, 4));
}

// 32-bit sums of value x 1000 would overflow with this many source pixels per output pixel; the
// uneven ratios check that every destination pixel gets its whole share.
TEST(PicImageResize, AreaShrinkKeepsUniformImagesUniform) {
    const RGBQuad colour{250, 128, 7, 0};
    struct Case {
        uint32_t width, height, newWidth, newHeight;
        // Whole-number ratios must reproduce the colour exactly. Ratios such as 7 / 3 give border
        // pixels fractional shares, whose truncation may cost one level.
        int tolerance;
    } cases[] = {{2000, 2000, 10, 10, 0}, {7, 5, 3, 2, 1}, {101, 67, 13, 9, 1}};
    for (const Case& c : cases) {
        // In the first case an output pixel gathers 200 x 200 = 40000 source pixels; with blue 250
        // and factor 1000 the sum is 10,000,000,000, past the 32-bit limit of about 4.29 billion.
        PicImage::PicImage image = uniform(c.width, c.height, colour);
        ASSERT_TRUE(image.ResizeBasic(int32_t(c.newWidth), int32_t(c.newHeight)));
        ASSERT_EQ(image.GetWidth(), c.newWidth);
        for (int32_t y = 0; y < int32_t(c.newHeight); ++y)
            for (int32_t x = 0; x < int32_t(c.newWidth); ++x) {
                const RGBQuad got = image.GetPixelColor(x, y, false);
                ASSERT_NEAR(got.blue, colour.blue, c.tolerance) << c.width << " " << x << "," << y;
                ASSERT_NEAR(got.green, colour.green, c.tolerance) << c.width << " " << x << "," << y;
                ASSERT_NEAR(got.red, colour.red, c.tolerance) << c.width << " " << x << "," << y;
            }
    }
}

TEST(PicImageResize, SampledEachMethod) {
    // The loop relies on the method constants being consecutive from smNearest to smPower; a
    // method added outside that range would not be tested.
    for (int32_t method = PicImage::smNearest; method <= PicImage::smPower; ++method) {
        const RGBQuad colour{40, 80, 120, 0};
        PicImage::PicImage up = uniform(5, 4, colour), down = uniform(12, 9, colour);
        ASSERT_TRUE(up.ResizeSampled(11, 7, method, PicImage::emRepeat)) << method;
        ASSERT_TRUE(down.ResizeSampled(4, 3, method, PicImage::emRepeat)) << method;
        ASSERT_EQ(up.GetWidth(), 11u);
        ASSERT_EQ(down.GetHeight(), 3u);
        // Normalised filters keep a flat image flat (up to rounding).
        const bool normalised = method != PicImage::smBlackman && method != PicImage::smBessel &&
                                method != PicImage::smGaussian && method != PicImage::smHanning &&
                                method != PicImage::smHamming && method != PicImage::smPower &&
                                method != PicImage::smSinc && method != PicImage::smLanczos &&
                                method != PicImage::smBSpline && method != PicImage::smQuadratic &&
                                method != PicImage::smMitchell;
        // For the methods listed above, success and the output size are the whole check, as their
        // weights need not sum to one.
        if (!normalised) continue;
        for (PicImage::PicImage* image : {&up, &down}) {
            // Pixel (2, 1) exists in both results, 11 x 7 and 4 x 3.
            const RGBQuad c = image->GetPixelColor(2, 1, false);
            EXPECT_NEAR(c.red, 120, 1) << method;
            EXPECT_NEAR(c.blue, 40, 1) << method;
        }
    }
    PicImage::PicImage image = grid(4, 4), copy;
    image.AlphaCreate();
    image.AlphaSet(1, 1, 7);
    // Resampling to the same size puts each output pixel on a source pixel, so colour and alpha
    // must come through unchanged. The copy takes the result and the image stays available for
    // comparison.
    ASSERT_TRUE(image.ResizeSampled(4, 4, PicImage::smBilinear, PicImage::emRepeat, &copy));
    EXPECT_EQ(copy.AlphaGet(1, 1), 7);
    EXPECT_EQ(copy.GetPixelColor(3, 2, false), image.GetPixelColor(3, 2, false));
}

TEST(PicImageResize, QIShrinkCells) {
    PicImage::PicImage image(3, 1, 24);
    image.SetPixelColor(0, 0, RGBQuad{10, 0, 0, 0});
    image.SetPixelColor(1, 0, RGBQuad{20, 0, 0, 0});
    image.SetPixelColor(2, 0, RGBQuad{90, 0, 0, 0});
    // Source pixels go whole into one cell: columns 0 and 1 average to 15, column 2 stays alone at
    // 90. Splitting column 1 by area would give about 13 and 67 instead.
    ASSERT_TRUE(image.QIShrink(2, 1));
    EXPECT_EQ(image.GetPixelColor(0, 0).blue, 15);
    EXPECT_EQ(image.GetPixelColor(1, 0).blue, 90);
    // The image is now 2 wide, so a width of 3 is an enlargement, refused with a message that
    // callers can read.
    EXPECT_FALSE(image.QIShrink(3, 1));
    EXPECT_STREQ(image.GetLastError(), "QIShrink can't enlarge image");
}

// ImageMagick's triangle-filter scale of a ramp agrees with the sampled area shrink.
TEST(PicImageResize, AgreesWithImageMagickOnALargerShrink) {
    if (!haveProgram("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    ScratchFolder folder;
    // The factors keep the ramps inside a byte, with maxima of 252, 235 and 220. A wrap would put
    // a jump into the ramp and upset the averages.
    PicImage::PicImage image(64, 48, 24);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            image.SetPixelColor(x, y, RGBQuad{uint8_t(4 * x), uint8_t(5 * y), uint8_t(2 * x + 2 * y), 0});
    const std::string in = folder / "in.bmp", out = folder / "out.ppm";
    ASSERT_TRUE(image.Save(in.c_str(), PicImage::FormatBMP));
    ASSERT_TRUE(image.ResizeSampled(16, 12, PicImage::smBox, PicImage::emRepeat));
    int status = 0;
    // The exclamation mark makes convert use exactly 16 x 12. Both programs then average blocks of
    // 4 x 4 pixels.
    runCommand("convert " + quote(in) + " -filter Box -resize 16x12! " + quote(out) + " 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    Pnm pnm;
    ASSERT_TRUE(parsePnm(readFile(out), pnm));
    ASSERT_EQ(pnm.width, 16u);
    // PPM rows run from the top, so our stored rows are put in the same order before comparing
    // byte by byte.
    const Bytes ours = rgbTopDown(image);
    ASSERT_EQ(ours.size(), pnm.pixels.size());
    // Box averages of linear ramps: within 3 levels (truncation against rounding).
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], pnm.pixels[i], 3) << i;
}

// Output sizes beyond the image limits fail before any allocation and leave the image as it was.
TEST(PicImageResize, OversizedOutputsFail) {
    const RGBQuad canvas{0, 0, 0, 0};
    struct Case {
        const char* name;
        // The wrapper lets calls with different parameters share one table. In the ExtendCanvas
        // entry the two borders together exceed the signed 32-bit range, so the new width cannot
        // be computed in that type.
        std::function<bool(PicImage::PicImage&)> apply;
    } cases[] = {
        {"ResizeBasic", [](PicImage::PicImage& i) { return i.ResizeBasic(100000, 100000); }},
        {"ResizeBasic negative", [](PicImage::PicImage& i) { return i.ResizeBasic(-4, 4); }},
        {"ResizeSampled", [](PicImage::PicImage& i) { return i.ResizeSampled(100000, 100000, 2, 5); }},
        {"ExtendCanvas", [&](PicImage::PicImage& i) { return i.ExtendCanvas(0x7FFFFFF0, 0, 0x7FFFFFF0, 0, canvas); }},
        {"RotateByAngle", [](PicImage::PicImage& i) { return i.RotateByAngle(std::nanf("")); }},
    };
    for (const Case& c : cases) {
        // A fresh image for each case keeps one call from affecting the next; its size and one
        // pixel then show that the failed call changed neither.
        PicImage::PicImage image = grid(5, 4);
        EXPECT_FALSE(c.apply(image)) << c.name;
        EXPECT_EQ(image.GetWidth(), 5u) << c.name;
        EXPECT_EQ(image.GetPixelColor(3, 2).red, 3) << c.name;
    }
}
