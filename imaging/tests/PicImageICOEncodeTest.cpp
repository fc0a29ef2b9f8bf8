// The ICO encoder: icons we write read back in ImageMagick and in our own
// decoder with the same pixels and the same transparent ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicImageICO.h"
#include "imaging/codecs/PicMemFile.h"

using namespace ImagingTest;
using PicImage::RGBQuad;

namespace {

// Builds small pictures from a table of cases, encodes them as icons and checks that pixels and
// alpha survive. makeIcon turns a case into an image, encodeIcon turns that into bytes, and
// expectSamePixels compares what a reader got with the source image. The readers are ImageMagick's
// convert, run as a command, and the Decode of PicImage itself. Another test writes three images
// into one directory and reads them back by frame number, and the last one checks the messages for
// refused input. Image rows count from the bottom, while the compared byte arrays run from the
// top.
struct IconCase {
    const char* name;
    uint32_t bpp;
    uint32_t width, height;
    bool withAlpha;
    int32_t transparentIndex;  // -1: none
};

// A picture of the case: indexed images use every palette entry in turn.
PicImage::PicImage makeIcon(const IconCase& c) {
    PicImage::PicImage image(c.width, c.height, c.bpp);
    const uint32_t colours = image.GetNumColors();
    for (uint32_t i = 0; i < colours; ++i)
        image.SetPaletteColor(i, uint8_t(i * 37 + 5), uint8_t(255 - i * 11), uint8_t(i * 3 + 60));
    for (int32_t y = 0; y < int32_t(c.height); ++y)
        for (int32_t x = 0; x < int32_t(c.width); ++x) {
            // With 16 colours, pixel (8, 6) gets 20 % 16 = 4. Images without a palette report 0
            // colours, which must not reach the modulo, and take the direct colour instead.
            if (colours)
                image.SetPixelIndex(x, y, uint8_t((x + 2 * y) % colours));
            else
                image.SetPixelColor(x, y, RGBQuad{uint8_t(x * 9), uint8_t(y * 13), uint8_t(x ^ y), 0});
        }
    if (c.withAlpha) {
        // The plane mixes 0 with partial values: in the 6 x 6 case (0, 0) gets 0 and (1, 0) gets
        // 41. No pixel reaches 255, so an icon that kept only a one-bit mask would fail the alpha
        // comparison.
        image.AlphaCreate();
        for (int32_t y = 0; y < int32_t(c.height); ++y)
            for (int32_t x = 0; x < int32_t(c.width); ++x) image.AlphaSet(x, y, uint8_t((x + y) % 3 == 0 ? 0 : 40 + x));
    }
    if (c.transparentIndex >= 0) image.SetTransparentIndex(c.transparentIndex);
    return image;
}

// Expected alpha top-down: the alpha plane, or 0 on transparent pixels.
Bytes expectedAlpha(const PicImage::PicImage& image) {
    Bytes out;
    // y must be signed: an unsigned counter would never drop below 0 and the loop would not end.
    for (int32_t y = int32_t(image.GetHeight()) - 1; y >= 0; --y)
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x)
            out.push_back(image.AlphaIsValid() ? image.AlphaGet(x, y) : image.IsTransparent(x, y) ? 0 : 255);
    return out;
}

// Tests pick entries by position (0, 1, 4 and 7), so new cases belong at the end. The odd widths
// force row padding: 13 pixels at 1 bit fill 2 bytes, padded to 4. A width of 300 does not fit the
// one-byte width field of an icon directory.
const IconCase kCases[] = {
    {"1 bit", 1, 13, 5, false, -1},     {"4 bits", 4, 9, 7, false, -1},  {"8 bits", 8, 17, 3, false, -1},
    {"24 bits", 24, 5, 4, false, -1},   {"alpha", 24, 6, 6, true, -1},   {"transparent index", 8, 11, 4, false, 3},
    {"4 bits transparent", 4, 33, 2, false, 1}, {"PNG body", 24, 300, 3, false, -1},
};

Bytes encodeIcon(PicImage::PicImage& image) { return encodeToBytes(image, PicImage::FormatICO); }

// The ASSERTs leave only this helper, so a caller's loop goes on with its next case. Equal sizes
// also keep the slices below within both colour arrays.
void expectSamePixels(const PicImage::PicImage& image, const Bytes& rgb, const Bytes& alpha) {
    const Bytes want = rgbTopDown(image), wantAlpha = expectedAlpha(image);
    ASSERT_EQ(rgb.size(), want.size());
    ASSERT_EQ(alpha, wantAlpha);
    // Colours count where the pixel is not fully transparent.
    for (size_t i = 0; i < alpha.size(); ++i) {
        // An icon's mask can replace the colour under a fully transparent pixel, so that colour is
        // not compared. A pixel with alpha 41 still is.
        if (alpha[i] == 0) continue;
        ASSERT_EQ(Bytes(rgb.begin() + long(3 * i), rgb.begin() + long(3 * i + 3)),
                  Bytes(want.begin() + long(3 * i), want.begin() + long(3 * i + 3)))
            << "pixel " << i;
    }
}

TEST(IcoEncode, ImageMagickReadsOurIcons) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    for (const IconCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PicImage::PicImage image = makeIcon(c);
        const Bytes bytes = encodeIcon(image);
        ASSERT_FALSE(bytes.empty()) << image.GetLastError();
        ScratchFolder folder;
        const std::string path = writeBytes(folder, "ours.ico", bytes);
        // Two runs split the picture: the first drops alpha and gives three raw bytes per pixel,
        // the second gives alpha as one grey byte per pixel.
        const Bytes rgb = runCommand("convert " + quote(path) + " -alpha off -depth 8 rgb:-");
        const Bytes alpha = runCommand("convert " + quote(path) + " -alpha extract -depth 8 gray:-");
        expectSamePixels(image, rgb, alpha);
    }
}

TEST(IcoEncode, OurDecoderReadsOurIcons) {
    for (const IconCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PicImage::PicImage image = makeIcon(c);
        // Not const, because PicMemFile takes a writable pointer.
        Bytes bytes = encodeIcon(image);
        ASSERT_FALSE(bytes.empty()) << image.GetLastError();
        PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
        PicImage::PicImage decoded;
        ASSERT_TRUE(decoded.Decode(&file, PicImage::FormatICO)) << decoded.GetLastError();
        // expectSamePixels sees only byte counts, so a 13 x 5 picture returned as 5 x 13 needs
        // this check.
        ASSERT_EQ(decoded.GetWidth(), c.width);
        ASSERT_EQ(decoded.GetHeight(), c.height);
        expectSamePixels(image, rgbTopDown(decoded), expectedAlpha(decoded));
    }
}

TEST(IcoEncode, MultiImageDirectory) {
    PicImage::PicImage a = makeIcon(kCases[0]), b = makeIcon(kCases[4]), c = makeIcon(kCases[7]);
    PicImage::PicImage* images[] = {&a, &b, &c};
    PicImage::PicMemFile file;
    ASSERT_TRUE(file.OpenBuffer());
    PicImage::PicImage writer;
    ASSERT_TRUE(writer.Encode(&file, images, 3, PicImage::FormatICO)) << writer.GetLastError();
    Bytes bytes(file.Buffer(false), file.Buffer(false) + file.Size());
    ScratchFolder folder;
    const std::string path = writeBytes(folder, "three.ico", bytes);
    const bool magick = haveProgram("convert");
    for (int32_t frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // A new file object per frame starts reading at the directory again, whatever the previous
        // decode consumed.
        PicImage::PicMemFile in(bytes.data(), int32_t(bytes.size()));
        PicImage::PicImage decoded;
        // The frame number has to be set before Decode, which picks the directory entry by it.
        decoded.SetFrame(frame);
        ASSERT_TRUE(decoded.Decode(&in, PicImage::FormatICO)) << decoded.GetLastError();
        EXPECT_EQ(decoded.GetFrameCount(), 3);
        expectSamePixels(*images[frame], rgbTopDown(decoded), expectedAlpha(decoded));
        if (!magick) continue;
        // ImageMagick reads a trailing [n] as the zero-based image number; the quotes keep the
        // shell from expanding the brackets.
        const std::string entry = quote(path + "[" + std::to_string(frame) + "]");
        expectSamePixels(*images[frame], runCommand("convert " + entry + " -alpha off -depth 8 rgb:-"),
                         runCommand("convert " + entry + " -alpha extract -depth 8 gray:-"));
    }
    if (!magick) GTEST_SKIP() << "convert missing (package imagemagick): checked with our decoder only";
}

TEST(IcoEncode, Refusals) {
    PicImage::PicImage empty;
    PicImage::PicMemFile file;
    ASSERT_TRUE(file.OpenBuffer());
    EXPECT_FALSE(empty.Encode(&file, PicImage::FormatICO));
    EXPECT_STREQ(empty.GetLastError(), "null image!!!");

    PicImage::PicImage one = makeIcon(kCases[1]);
    const struct {
        const char* name;
        PicImage::PicImage** images;
        int32_t count;
        const char* message;
    } lists[] = {
        {"no list", nullptr, 2, "multipage ICO, no images!"},
        {"no count", nullptr, 0, "multipage ICO, no images!"},
    };
    PicImage::PicImage writer;
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        EXPECT_FALSE(writer.Encode(&file, l.images, l.count, PicImage::FormatICO));
        EXPECT_STREQ(writer.GetLastError(), l.message);
    }
    // The good first image shows that later entries of the list are checked too.
    PicImage::PicImage* withNull[] = {&one, nullptr};
    EXPECT_FALSE(writer.Encode(&file, withNull, 2, PicImage::FormatICO));
    EXPECT_STREQ(writer.GetLastError(), "Bad image pointer");
    PicImage::PicImage* withEmpty[] = {&one, &empty};
    EXPECT_FALSE(writer.Encode(&file, withEmpty, 2, PicImage::FormatICO));
    EXPECT_STREQ(writer.GetLastError(), "Empty image");
    // The list still holds the empty image, so this message also shows that the file pointer is
    // checked before the images.
    EXPECT_FALSE(writer.Encode(nullptr, withEmpty, 2, PicImage::FormatICO));
    EXPECT_STREQ(writer.GetLastError(), "invalid file pointer");
}

}  // namespace
