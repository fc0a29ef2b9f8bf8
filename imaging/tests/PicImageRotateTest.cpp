// Rotations by any angle, shear and radial warp over small images with
// known pixels, and a larger rotation against ImageMagick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"

using namespace ImagingTest;
using PicImage::RGBQuad;

namespace {

// 24-bit image whose pixel (x, y) has red = 7 x, green = 11 y, blue = 3 (x + y).
PicImage::PicImage grid(uint32_t width, uint32_t height) {
    PicImage::PicImage image(width, height, 24);
    for (int32_t y = 0; y < int32_t(height); ++y)
        for (int32_t x = 0; x < int32_t(width); ++x)
            image.SetPixelColor(x, y, RGBQuad{uint8_t(3 * (x + y)), uint8_t(11 * y), uint8_t(7 * x), 0});
    return image;
}

bool samePixels(const PicImage::PicImage& a, const PicImage::PicImage& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (int32_t y = 0; y < int32_t(a.GetHeight()); ++y)
        for (int32_t x = 0; x < int32_t(a.GetWidth()); ++x)
            if (!(a.GetPixelColor(x, y, false) == b.GetPixelColor(x, y, false))) return false;
    return true;
}

}  // namespace

TEST(PicImageRotate, RightAnglesAndSizes) {
    const PicImage::PicImage source = grid(7, 5);
    struct Case {
        float angle;
        bool optimise, keepSize;
        uint32_t width, height;
    } cases[] = {{90, true, false, 5, 7}, {-90, true, false, 5, 7}, {180, true, false, 7, 5},
                 {90, false, false, 5, 7}, {30, false, true, 7, 5},  {0, true, false, 7, 5}};
    for (const Case& c : cases) {
        PicImage::PicImage image(source), rotated;
        ASSERT_TRUE(image.RotateSampled(c.angle, &rotated, PicImage::smBilinear, PicImage::emRepeat, nullptr,
                                        c.optimise, c.keepSize))
            << c.angle;
        if (c.angle == 0) {
            EXPECT_TRUE(samePixels(rotated, source));
            continue;
        }
        EXPECT_EQ(rotated.GetWidth(), c.width) << c.angle;
        EXPECT_EQ(rotated.GetHeight(), c.height) << c.angle;
        EXPECT_TRUE(samePixels(image, source)) << "the source stays unchanged";
    }
    // 90 degrees, optimised or sampled at exact pixel centres, equals the right turn.
    PicImage::PicImage turned(source), optimised(source), sampled(source);
    ASSERT_TRUE(turned.TurnRight());
    ASSERT_TRUE(optimised.RotateSampled(90, nullptr, PicImage::smBilinear, PicImage::emRepeat, nullptr, true, false));
    ASSERT_TRUE(sampled.RotateSampled(90, nullptr, PicImage::smNearest, PicImage::emRepeat, nullptr, false, false));
    EXPECT_TRUE(samePixels(optimised, turned));
    EXPECT_TRUE(samePixels(sampled, turned));
}

TEST(PicImageRotate, ByAngleNearest) {
    PicImage::PicImage image = grid(6, 4);
    const PicImage::PicImage source(image);
    ASSERT_TRUE(image.RotateByAngle(0));
    EXPECT_TRUE(samePixels(image, source));
    PicImage::PicImage quarter(source);
    ASSERT_TRUE(quarter.RotateByAngle(45));
    // The bounding box of a 6 x 4 rectangle turned by 45 degrees.
    EXPECT_EQ(quarter.GetWidth(), uint32_t(std::floor(0.5 + 10 / std::sqrt(2.0))));
    EXPECT_EQ(quarter.GetHeight(), uint32_t(std::floor(0.5 + 10 / std::sqrt(2.0))));
    PicImage::PicImage indexed(5, 3, 8), half;
    indexed.SetGreyPalette();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) indexed.SetPixelIndex(x, y, uint8_t(10 * y + x));
    ASSERT_TRUE(indexed.RotateByAngle(180, &half));
    ASSERT_EQ(half.GetWidth(), 5u);
    EXPECT_EQ(indexed.GetWidth(), 5u);
}

TEST(PicImageRotate, RotatedCropOfAnUprightAreaIsAPlainCrop) {
    PicImage::PicImage image = grid(10, 8), plain = grid(10, 8);
    ASSERT_TRUE(image.CropRotatedArea(2, 1, 4, 3, 0.0f));
    ASSERT_TRUE(plain.CropTo(2, 1, 6, 4));
    EXPECT_TRUE(samePixels(image, plain));
    PicImage::PicImage turned = grid(40, 40);
    ASSERT_TRUE(turned.CropRotatedArea(10, 5, 12, 8, 0.3f));
    EXPECT_EQ(turned.GetWidth(), 12u);
    EXPECT_EQ(turned.GetHeight(), 8u);
    PicImage::PicImage outside = grid(10, 8);
    EXPECT_FALSE(outside.CropRotatedArea(8, 1, 20, 3, 0.3f));
}

TEST(PicImageWarp, ShearAndRadialWarp) {
    PicImage::PicImage image = grid(9, 7);
    const PicImage::PicImage source(image);
    ASSERT_TRUE(image.Shear(0, 0, 0, 0, false));
    EXPECT_TRUE(samePixels(image, source));
    ASSERT_TRUE(image.Shear(1, 0, 0, 0, false));  // row y reads column x + y
    EXPECT_EQ(image.GetPixelColor(2, 3, false), source.GetPixelColor(5, 3, false));

    PicImage::PicImage warp = grid(41, 41);
    const PicImage::PicImage original(warp);
    ASSERT_TRUE(warp.RadialWarp(0, 16, 0));
    EXPECT_EQ(warp.GetPixelColor(20, 20, false), original.GetPixelColor(20, 20, false));
    // At r / 2 from the centre the source lies at r / 4 in the same direction.
    EXPECT_EQ(warp.GetPixelColor(12, 20, false), original.GetPixelColor(16, 20, false));
    EXPECT_EQ(warp.GetPixelColor(28, 20, false), original.GetPixelColor(24, 20, false));
    EXPECT_EQ(warp.GetPixelColor(20, 12, false), original.GetPixelColor(20, 16, false));
    EXPECT_EQ(warp.GetPixelColor(20, 28, false), original.GetPixelColor(20, 24, false));
    EXPECT_EQ(warp.GetPixelColor(0, 0, false), original.GetPixelColor(-1, -1, false));
}

// ImageMagick's bilinear rotation about the centre; interior pixels agree within a few levels.
TEST(PicImageRotate, SampledRotationAgreesWithImageMagick) {
    if (!haveProgram("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    ScratchFolder folder;
    PicImage::PicImage image = grid(32, 32);
    const std::string in = folder / "in.bmp", out = folder / "out.ppm";
    ASSERT_TRUE(image.Save(in.c_str(), PicImage::FormatBMP));
    ASSERT_TRUE(image.RotateSampled(30, nullptr, PicImage::smBilinear, PicImage::emRepeat, nullptr, false, true));
    int status = 0;
    // Our keep-size rotation turns about the centre of pixel (16, 16) of the bottom-up rows: row 15 from the
    // top, and ImageMagick's distort coordinates put pixel centres at + 0.5.
    runCommand("convert " + quote(in) + " -virtual-pixel Edge -interpolate Bilinear -filter Point -distort SRT '16.5,15.5 30' " +
                   quote(out) + " 2>/dev/null",
               &status);
    ASSERT_EQ(status, 0);
    Pnm pnm;
    ASSERT_TRUE(parsePnm(readFile(out), pnm));
    const Bytes ours = rgbTopDown(image);
    ASSERT_EQ(ours.size(), pnm.pixels.size());
    int worst = 0;
    for (int32_t row = 8; row < 24; ++row)
        for (int32_t col = 8; col < 24; ++col)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(row) * 32 + col) * 3 + c;
                worst = std::max(worst, std::abs(int(ours[i]) - int(pnm.pixels[i])));
            }
    EXPECT_LE(worst, 2);  // 8.8 fixed point against float interpolation
}
