// The ICO codec: icons made by ImageMagick decode to ImageMagick's pixels
// wherever the mask leaves them visible; PNG bodies; damaged directories.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicMemFile.h"

using namespace ImagingTest;

namespace {

const std::string kIcoSource = "-seed 11 -size 64x64 plasma:fractal -fill none -draw 'rectangle 4,4 20,30'";

TEST(IcoDecode, EveryImageOfTheDirectory) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    ScratchFolder folder;
    const std::string path = folder / "icon.ico";
    ASSERT_TRUE(makeFixture("convert " + kIcoSource + " -define icon:auto-resize=16,32,48,256 " + quote(path)));
    const uint32_t sizes[] = {16, 32, 48, 256};
    for (int32_t frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        PicImage::PicImage image;
        image.SetFrame(frame);
        ASSERT_TRUE(decodePath(image, path, frame == 0 ? 0u : uint32_t(PicImage::FormatICO))) << image.GetLastError();
        EXPECT_EQ(image.GetType(), PicImage::FormatICO);
        EXPECT_EQ(image.GetFrameCount(), 4);
        ASSERT_EQ(image.GetWidth(), sizes[frame]);
        const std::string entry = path + "[" + std::to_string(frame) + "]";
        int status = 0;
        const Bytes rgb = runCommand("convert " + quote(entry) + " -alpha off -depth 8 rgb:-", &status);
        const Bytes alpha = runCommand("convert " + quote(entry) + " -alpha extract -depth 8 gray:-", &status);
        const Bytes decoded = rgbTopDown(image);
        ASSERT_EQ(decoded.size(), rgb.size());
        ASSERT_EQ(alpha.size() * 3, rgb.size());
        // The 256-pixel entry is a 16-bit PNG: its samples are cut where ImageMagick rounds.
        const int tolerance = sizes[frame] == 256 ? 1 : 0;
        for (size_t i = 0; i < alpha.size(); ++i) {
            if (alpha[i] != 255) continue;
            for (size_t k = 3 * i; k < 3 * i + 3; ++k) ASSERT_LE(std::abs(decoded[k] - rgb[k]), tolerance) << i;
        }
        if (image.AlphaIsValid() && tolerance == 0) { EXPECT_EQ(alphaTopDown(image), alpha); }
    }
}

// A one-image directory whose entry points at `body`.
Bytes icon(uint8_t width, uint8_t height, const Bytes& body) {
    Bytes b = {0, 0, 1, 0, 1, 0, width, height, 0, 0, 1, 0, 32, 0};
    const uint32_t size = uint32_t(body.size()), offset = 22;
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(size >> (8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(offset >> (8 * i)));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(IcoDecode, FourBitMaskTakesTheHighestUnusedIndex) {
    // 8 x 2, 4 bits: pixels use indices 0 and 1; the mask marks pixel (0, 0).
    Bytes body = {40, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 1, 0, 4, 0};
    body.resize(40, 0);
    for (int i = 0; i < 16; ++i) body.insert(body.end(), {uint8_t(i * 16), uint8_t(i), 0, 0});
    body.insert(body.end(), {0x01, 0x01, 0x01, 0x01, 0x10, 0x10, 0x10, 0x10});  // rows bottom-up
    body.insert(body.end(), {0, 0, 0, 0, 0x80, 0, 0, 0});                        // mask: top row, pixel 0
    Bytes bytes = icon(8, 2, body);
    PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
    PicImage::PicImage image;
    ASSERT_TRUE(image.Decode(&file, PicImage::FormatICO)) << image.GetLastError();
    EXPECT_EQ(image.GetTransparentIndex(), 15);
    EXPECT_EQ(image.GetPixelIndex(0, 1), 15);
    EXPECT_FALSE(image.AlphaIsValid());
}

TEST(IcoDecode, DamagedBodiesAndDirectories) {
    // A PNG signature with nothing valid behind it: a failure, never a success without pixels.
    Bytes badPng = icon(0, 0, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3});
    PicImage::PicMemFile file(badPng.data(), int32_t(badPng.size()));
    PicImage::PicImage image;
    EXPECT_FALSE(image.Decode(&file, PicImage::FormatICO));
    // Not a directory: refused without a message.
    Bytes notIcon = {0, 0, 3, 0, 1, 0};
    PicImage::PicMemFile other(notIcon.data(), int32_t(notIcon.size()));
    PicImage::PicImage refused;
    EXPECT_FALSE(refused.Decode(&other, PicImage::FormatICO));
    EXPECT_STREQ(refused.GetLastError(), "");
    // An entry beyond the directory's count.
    Bytes one = icon(1, 1, Bytes(48, 0));
    PicImage::PicMemFile beyond(one.data(), int32_t(one.size()));
    PicImage::PicImage second;
    second.SetFrame(1);
    EXPECT_FALSE(second.Decode(&beyond, PicImage::FormatICO));
}

}  // namespace
