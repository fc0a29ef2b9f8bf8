// The BMP codec: bitmaps made by ImageMagick and netpbm decode to the same
// pixels as ImageMagick reads; hand-built top-down, RLE and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicImageBMP.h"
#include "imaging/codecs/PicMemFile.h"

using namespace ImagingTest;

namespace {

// A 23 x 11 picture (odd width: every row has fill bytes) with many colours.
const char* kBmpSource = "-size 23x11 gradient:red-blue ( -size 23x11 pattern:checkerboard ) -compose multiply -composite";

struct BmpOracleCase {
    const char* name;
    const char* command;  // %S: the source picture, %s: the output path (else standard output)
    uint32_t bpp;
    // 16-bit pixels widen 5 bits by a shift where ImageMagick scales to 255.
    int tolerance = 0;
};

// A tolerance of 8 covers the widening: 5-bit 31 shifted left by 3 gives 248 against 255, a
// difference of 7. The names also become gtest parameter names, so they must be unique and use
// only letters, digits and underscores.
const BmpOracleCase kBmpOracleCases[] = {
    {"bmp3_24", "convert %S BMP3:%s", 24},
    {"bmp3_8", "convert %S -colors 200 -type Palette BMP3:%s", 8},
    {"bmp3_4", "convert %S -colors 16 BMP3:%s", 4},
    {"bmp3_1", "convert %S -monochrome BMP3:%s", 1},
    {"bmp3_rle8", "convert %S -colors 200 -compress RLE BMP3:%s", 8},
    {"bmp2_8", "convert %S -colors 200 -type Palette BMP2:%s", 8},
    {"bmp_rgb555", "convert %S -define bmp:subtype=RGB555 BMP:%s", 24, 8},
    {"bmp_rgb565", "convert %S -define bmp:subtype=RGB565 BMP:%s", 24, 8},
    {"ppmtobmp_24", "convert %S ppm:- | ppmtobmp -bpp 24", 24},
    {"ppmtobmp_os2", "convert %S -colors 16 ppm:- | ppmtobmp -os2 -bpp 4", 4},
    {"ppmtobmp_8", "convert %S -colors 100 ppm:- | ppmtobmp -bpp 8", 8},
};

// The pattern must contain %S, since replace throws on npos; %s is optional, and without it
// standard output is redirected to the path. Each parenthesis gets a backslash in front, and the
// step of 2 passes both characters; a step of 1 would find the same parenthesis forever.
std::string expand(const char* pattern, const std::string& out) {
    std::string command = pattern;
    const size_t s = command.find("%S");
    command.replace(s, 2, kBmpSource);
    const size_t o = command.find("%s");
    if (o != std::string::npos) command.replace(o, 2, quote(out));
    else command += " > " + quote(out);
    // Parentheses reach ImageMagick, not the shell.
    for (size_t p = 0; (p = command.find_first_of("()", p)) != std::string::npos; p += 2) command.insert(p, "\\");
    return command;
}

class BmpOracleTest : public testing::TestWithParam<BmpOracleCase> {};

TEST_P(BmpOracleTest, DecodesLikeImageMagick) {
    if (!haveProgram("convert") || !haveProgram("ppmtobmp"))
        GTEST_SKIP() << "convert or ppmtobmp missing (packages imagemagick, netpbm)";
    ScratchFolder folder;
    const std::string path = folder / "picture.bmp";
    ASSERT_TRUE(makeFixture(expand(GetParam().command, path))) << expand(GetParam().command, path);
    // ImageMagick reads the finished fixture, not the source picture, so colours lost to palette
    // reduction or 5-bit channels do not count as decoder errors.
    const Bytes expected = magickRgb(path);
    ASSERT_FALSE(expected.empty());
    PicImage::PicImage image;
    ASSERT_TRUE(decodePath(image, path, PicImage::FormatBMP)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), GetParam().bpp);
    EXPECT_EQ(image.GetType(), PicImage::FormatBMP);
    const Bytes decoded = rgbTopDown(image);
    ASSERT_EQ(decoded.size(), expected.size());
    if (GetParam().tolerance == 0) { EXPECT_EQ(decoded, expected); }
    for (size_t i = 0; i < decoded.size(); ++i) ASSERT_LE(std::abs(decoded[i] - expected[i]), GetParam().tolerance) << i;
    // The try-every-codec chain takes the BMP codec first.
    PicImage::PicImage chained;
    ASSERT_TRUE(decodePath(chained, path, 0));
    EXPECT_EQ(rgbTopDown(chained), decoded);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BmpOracleTest, testing::ValuesIn(kBmpOracleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Little-endian builders of hand-made bitmaps.
void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
// Low byte first. Negative values arrive converted to uint32_t, so a height of -2 is stored as FE
// FF FF FF.
void put32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// The 54 is a 14-byte file header plus a 40-byte info header; a 12-byte palette moves the pixels
// to offset 66. Palette entries take 4 bytes, blue first. Pixels go in as given, so callers supply
// the row fill bytes themselves.
Bytes bitmap(int32_t width, int32_t height, uint16_t bpp, uint32_t compression, const Bytes& palette,
             const Bytes& pixels) {
    Bytes b = {'B', 'M'};
    put32(b, uint32_t(54 + palette.size() + pixels.size()));
    put32(b, 0);
    put32(b, uint32_t(54 + palette.size()));
    put32(b, 40);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, bpp);
    put32(b, compression);
    put32(b, uint32_t(pixels.size()));
    put32(b, 3780);  // 96 dpi
    put32(b, 3780);
    put32(b, uint32_t(palette.size() / 4));
    put32(b, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// Taking the bytes by value gives PicMemFile a writable block, which it reads in place and which
// outlives it.
bool decodeBmp(PicImage::PicImage& image, Bytes bytes, uint32_t format = PicImage::FormatBMP) {
    PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
    return image.Decode(&file, format);
}

TEST(BmpDecode, TopDownBitmapDecodesUpright) {
    // Two rows stored top first: red over blue.
    const Bytes pixels = {0, 0, 255, 0, 255, 0, 0, 0};
    PicImage::PicImage image;
    // The negative height marks the rows as stored top first. Each row is one blue, green, red
    // triple plus a fill byte.
    ASSERT_TRUE(decodeBmp(image, bitmap(1, -2, 24, 0, {}, pixels)));
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(rgbTopDown(image), (Bytes{255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(image.GetXDpi(), 96);
}

TEST(BmpDecode, Rle8DeltaMovesRightAndUp) {
    // Row 0: two pixels of 1, delta (3, 1), then two pixels of 2, end of bitmap.
    const Bytes rle = {2, 1, 0, 2, 3, 1, 2, 2, 0, 1};
    Bytes palette(4 * 3, 0);
    palette[4] = 255;       // entry 1 blue
    palette[8 + 1] = 255;   // entry 2 green
    PicImage::PicImage image;
    // Two pixels of 1 leave the position at (2, 0); the delta adds (3, 1) and reaches (5, 1),
    // where the two pixels of 2 go. Row 0 is the bottom row.
    ASSERT_TRUE(decodeBmp(image, bitmap(8, 2, 8, 1, palette, rle)));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(5, 1), 2);
    EXPECT_EQ(image.GetPixelIndex(6, 1), 2);
}

TEST(BmpDecode, RleRunsPastTheImageStayInside) {
    // Runs of 255 pixels and rows beyond the top: nothing is written outside.
    const Bytes rle = {255, 0x77, 0, 0, 255, 9, 0, 0, 255, 9, 0, 2, 0, 200, 255, 3, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1};
    for (const uint32_t bpp : {4u, 8u}) {
        SCOPED_TRACE(bpp);
        PicImage::PicImage image;
        // Compression 1 is RLE8 and 2 is RLE4. The stream is well formed under both: the literal
        // of 5 pixels takes 5 bytes and a fill byte in RLE8, but 3 and a fill byte in RLE4, where
        // the remaining 5, 0 reads as another run before the end mark 0, 1.
        ASSERT_TRUE(decodeBmp(image, bitmap(3, 2, uint16_t(bpp), bpp == 8 ? 1 : 2, Bytes(16 * 4, 0), rle)));
        // In RLE8 0x77 is one index, kept although the palette has only 16 entries; in RLE4 it is
        // two nibbles of 7.
        EXPECT_EQ(image.GetPixelIndex(2, 0), bpp == 8 ? 0x77 : 7);
    }
}

TEST(BmpDecode, Alpha32BitRules) {
    // Fourth bytes all 0: opaque. Some set: they are the alpha values.
    for (const bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha);
        const Bytes pixels = {1, 2, 3, uint8_t(withAlpha ? 128 : 0), 4, 5, 6, 0};
        PicImage::PicImage image;
        ASSERT_TRUE(decodeBmp(image, bitmap(2, 1, 32, 0, {}, pixels)));
        ASSERT_TRUE(image.AlphaIsValid());
        // One non-zero fourth byte makes all of them count: 128, 0 stays as it is, while 0, 0
        // becomes 255, 255.
        EXPECT_EQ(alphaTopDown(image), withAlpha ? (Bytes{128, 0}) : (Bytes{255, 255}));
        EXPECT_EQ(rgbTopDown(image), (Bytes{3, 2, 1, 6, 5, 4}));
    }
}

TEST(BmpDecode, CoreHeaderMatchesItsWindowsTwin) {
    // OS/2 core header: 12 bytes, 3-byte palette entries.
    Bytes core = {'B', 'M'};
    put32(core, 14 + 12 + 6 + 4);
    put32(core, 0);
    put32(core, 14 + 12 + 6);
    put32(core, 12);
    // Width 2, height 1, one plane, 1 bit per pixel. The core header stores width and height in 16
    // bits, where bitmap() writes 32, so this file is built by hand.
    put16(core, 2);
    put16(core, 1);
    put16(core, 1);
    put16(core, 1);
    core.insert(core.end(), {10, 20, 30, 40, 50, 60});  // blue, green, red
    // 0x40 is 01000000 in binary and the top bit is the leftmost pixel, so the indexes are 0 and
    // 1; three fill bytes complete the 4-byte row.
    core.insert(core.end(), {0x40, 0, 0, 0});            // pixels 0, 1
    PicImage::PicImage image;
    ASSERT_TRUE(decodeBmp(image, core)) << image.GetLastError();
    EXPECT_EQ(rgbTopDown(image), (Bytes{30, 20, 10, 60, 50, 40}));
}

TEST(BmpDecode, RefusalsAndDamage) {
    PicImage::PicImage image;
    // 17 bytes cover the whole 14-byte file header, so the file is refused for its signature and
    // not for a short read.
    Bytes notBmp = {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    EXPECT_FALSE(decodeBmp(image, notBmp));
    EXPECT_STREQ(image.GetLastError(), "");
    // Compression 4 (JPEG) of an 8-bit bitmap.
    EXPECT_FALSE(decodeBmp(image, bitmap(2, 2, 8, 4, Bytes(8, 0), Bytes(8, 0))));
    EXPECT_STREQ(image.GetLastError(), "compression type not supported");
    // A header cut short.
    Bytes cut = bitmap(2, 2, 24, 0, {}, Bytes(16, 0));
    cut.resize(30);
    EXPECT_FALSE(decodeBmp(image, cut));
    EXPECT_STREQ(image.GetLastError(), "Error reading BMP info");
    // Pixel data cut short still decodes.
    Bytes shortData = bitmap(4, 4, 24, 0, {}, Bytes(64, 9));
    // A row takes 12 bytes, so the picture needs 48 of the 64 given; dropping 20 leaves 44, and
    // the last stored row lacks 4.
    shortData.resize(shortData.size() - 20);
    EXPECT_TRUE(decodeBmp(image, shortData));
}

TEST(BmpDecode, DimensionsOnly) {
    PicImage::PicImage image;
    // Set before Decode, this gives the width and the height without its sign but no pixels, so
    // IsValid is false although decoding succeeds.
    image.SetHeaderOnly();
    ASSERT_TRUE(decodeBmp(image, bitmap(7, -5, 24, 0, {}, Bytes(7 * 3 * 5 + 5 * 3, 0))));
    EXPECT_EQ(image.GetWidth(), 7u);
    EXPECT_EQ(image.GetHeight(), 5u);
    EXPECT_FALSE(image.IsValid());
}

TEST(BmpEncode, RoundTripsThroughImageMagick) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    ScratchFolder folder;
    const std::string source = folder / "source.bmp";
    ASSERT_TRUE(makeFixture(expand("convert %S -colors 16 BMP3:%s", source)));
    for (const bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha);
        PicImage::PicImage image;
        ASSERT_TRUE(decodePath(image, source, PicImage::FormatBMP));
        if (withAlpha) {
            ASSERT_TRUE(decodePath(image, source, PicImage::FormatBMP));
            PicImage::PicImage colour(image.GetWidth(), image.GetHeight(), 24);
            for (int32_t y = 0; y < int32_t(image.GetHeight()); ++y)
                for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x)
                    colour.SetPixelColor(x, y, image.GetPixelColor(x, y, false));
            colour.AlphaCreate();
            // The transparent pixel must keep its colour, because the RGB comparison covers it
            // too. The alpha comparison also needs a non-zero value elsewhere, since the decoder
            // turns all-zero alpha into opaque.
            colour.AlphaSet(3, 4, 0);
            const std::string out = folder / "alpha.bmp";
            ASSERT_TRUE(colour.Save(out.c_str(), PicImage::FormatBMP));
            EXPECT_EQ(magickRgb(out), rgbTopDown(colour));
            PicImage::PicImage back;
            ASSERT_TRUE(decodePath(back, out, PicImage::FormatBMP));
            EXPECT_EQ(alphaTopDown(back), alphaTopDown(colour));
        } else {
            const std::string out = folder / "plain.bmp";
            ASSERT_TRUE(image.Save(out.c_str(), PicImage::FormatBMP));
            // ImageMagick reads both files, so an error that our encoder and decoder make alike
            // would still show.
            EXPECT_EQ(magickRgb(out), magickRgb(source));
        }
    }
}

}  // namespace
