// The PNG codec: PNGs made by ImageMagick and Pillow decode to the same
// pixels as ImageMagick reads; transparency rules; encode round trips.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicImagePNG.h"
#include "imaging/codecs/PicMemFile.h"

using namespace ImagingTest;

namespace {

// Makes PNG fixtures with ImageMagick or Pillow, decodes them and compares size, depth, pixels and
// alpha with what ImageMagick reads from the same file. The table kPngOracleCases drives the main
// decode test, with expectClose allowing one level of difference for 16-bit files. Separate tests
// cover transparency chunks, damaged streams and decodes of the header alone. The encode test runs
// the other way: it saves a decoded image and has both ImageMagick and the codec read it again.
// Tests skip when a tool they probe for is missing.
const std::string kPngSource =
    "-size 21x13 gradient:red-blue \\( -size 21x13 pattern:checkerboard \\) -compose multiply -composite";

// Debian's interpreter, which has the python3-pil package.
const std::string kPython = "/usr/bin/python3";

// Both the depth and colour type 0 are forced, so ImageMagick cannot pick a palette or a different
// bit depth for the file.
const char* kGrey2 = "-colorspace gray -depth 2 -define png:bit-depth=2 -define png:color-type=0";

struct PngOracleCase {
    const char* name;
    std::string options;  // between the source and the output
    // The prefix fixes the kind of PNG written, for example PNG48 for 16-bit RGB, where plain PNG
    // leaves the choice to ImageMagick.
    const char* output;   // ImageMagick's output prefix
    // Depth of the decoded image, not of the file: 2-bit grey is held in 4 bits and 16-bit samples
    // are reduced to 8.
    uint32_t bpp;
    bool alpha;
    uint32_t interlaced;
    // 16-bit samples are cut to their high byte where ImageMagick rounds.
    int tolerance = 0;
};

// With a tolerance of 1, the 16-bit sample 0x12FF may come out as 18 when cut and as 19 when
// rounded. The size check comes first because the loop indexes both arrays.
void expectClose(const Bytes& decoded, const Bytes& expected, int tolerance) {
    ASSERT_EQ(decoded.size(), expected.size());
    if (tolerance == 0) {
        EXPECT_EQ(decoded, expected);
        return;
    }
    for (size_t i = 0; i < decoded.size(); ++i) ASSERT_LE(std::abs(decoded[i] - expected[i]), tolerance) << i;
}

// The -fx expressions make alpha a ramp, i/w from left to right and j/h from top to bottom, so a
// shifted or flipped alpha plane shows. The three rows ending in an extra 1 are the 16-bit ones.
const PngOracleCase kPngOracleCases[] = {
    {"rgb8", "", "PNG24", 24, false, 0},
    {"rgb16", "-depth 16", "PNG48", 24, false, 0, 1},
    {"rgba", "-alpha set -channel A -fx 'i/w' +channel", "PNG32", 24, true, 0},
    {"palette8", "-colors 200", "PNG8", 8, false, 0},
    {"grey8", "-colorspace gray -depth 8", "PNG", 8, false, 0},
    {"grey2", kGrey2, "PNG", 4, false, 0},
    {"grey1", "-monochrome", "PNG", 1, false, 0},
    {"grey16", "-colorspace gray -depth 16", "PNG", 8, false, 0, 1},
    {"greyAlpha", "-colorspace gray -depth 8 -alpha set -channel A -fx 'j/h' +channel -define png:color-type=4", "PNG", 8,
     true, 0},
    {"interlacedRgb", "-interlace PNG", "PNG24", 24, false, 1},
    {"interlacedRgba", "-interlace PNG -alpha set -channel A -fx 'i/w' +channel", "PNG32", 24, true, 1},
    {"interlacedGrey16", "-interlace PNG -colorspace gray -depth 16", "PNG", 8, false, 1, 1},
    {"interlacedGrey2", std::string("-interlace PNG ") + kGrey2, "PNG", 4, false, 1},
};

class PngOracleTest : public testing::TestWithParam<PngOracleCase> {};

TEST_P(PngOracleTest, DecodesLikeImageMagick) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    const PngOracleCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder / "picture.png";
    ASSERT_TRUE(makeFixture("convert " + kPngSource + " " + c.options + " " + c.output + ":" + quote(path)));
    PicImage::PicImage image;
    ASSERT_TRUE(decodePath(image, path, 0)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), PicImage::FormatPNG);
    EXPECT_EQ(image.GetBpp(), c.bpp);
    // After a decode the PNG codec option holds the interlace type of the file, 1 for interlaced.
    EXPECT_EQ(image.GetCodecOption(PicImage::FormatPNG), c.interlaced);
    // Alpha is switched off for the reference so that the raw colours are compared, even under
    // transparent pixels.
    expectClose(rgbTopDown(image), magickRgb(path, c.alpha ? "-alpha off rgb" : "rgb"), c.tolerance);
    // An ASSERT, because alphaTopDown below needs the plane to exist.
    ASSERT_EQ(image.AlphaIsValid(), c.alpha);
    if (c.alpha) {
        int status = 0;
        const Bytes alpha = runCommand("convert " + quote(path) + " -alpha extract -depth 8 gray:-", &status);
        EXPECT_EQ(alphaTopDown(image), alpha);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PngOracleTest, testing::ValuesIn(kPngOracleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pillow writes the transparency chunks exactly as asked.
TEST(PngDecode, TransparencyChunks) {
    // Importing the module is the probe: the command fails if either the interpreter or Pillow is
    // absent.
    if (!makeFixture(kPython + " -c 'import PIL'"))
        GTEST_SKIP() << "Pillow missing (package python3-pil)";
    ScratchFolder folder;
    const std::string palette = folder / "palette.png", rgb = folder / "rgb.png";
    // Entry n of the palette is (n, 255 - n, n // 2), and the eight pixels use entries 0 to 7.
    // Transparency is given for three entries only, which leaves the others to the decoder's
    // default.
    const std::string script =
        "from PIL import Image\n"
        "p = Image.new('P', (4, 2))\n"
        "p.putpalette([i for n in range(256) for i in (n, 255 - n, n // 2)])\n"
        "p.putdata([0, 1, 2, 3, 4, 5, 6, 7])\n"
        "p.save('" + palette + "', transparency=bytes([10, 20, 30]))\n"
        "Image.new('RGB', (3, 2), (0, 0, 255)).save('" + rgb + "', transparency=(0, 0, 255), bits=8)\n";
    ASSERT_TRUE(makeFixture(kPython + " -c " + quote(script)));
    PicImage::PicImage image;
    ASSERT_TRUE(decodePath(image, palette, PicImage::FormatPNG)) << image.GetLastError();
    EXPECT_TRUE(image.AlphaPaletteIsEnabled());
    // The reserved byte of a palette entry carries its alpha. Entries past the end of the chunk,
    // from 3 on, count as opaque.
    EXPECT_EQ(image.GetPaletteColor(0).reserved, 10);
    EXPECT_EQ(image.GetPaletteColor(2).reserved, 30);
    EXPECT_EQ(image.GetPaletteColor(3).reserved, 255);
    EXPECT_EQ(image.GetPaletteColor(255).reserved, 255);
    EXPECT_EQ(rgbTopDown(image), magickRgb(palette, "-alpha off rgb"));

    PicImage::PicImage colour;
    ASSERT_TRUE(decodePath(colour, rgb, PicImage::FormatPNG)) << colour.GetLastError();
    // A 24-bit image has no palette, so index 0 here only marks that a transparent colour is set.
    // The colour itself is blue, the first field of RGBQuad.
    EXPECT_EQ(colour.GetTransparentIndex(), 0);
    EXPECT_EQ(colour.GetTransparentColor(), (PicImage::RGBQuad{255, 0, 0, 0}));
}

TEST(PngDecode, SixteenBitTransparentColourTakesTheHighByte) {
    if (!makeFixture(kPython + " -c 'import PIL'"))
        GTEST_SKIP() << "Pillow missing (package python3-pil)";
    // Pillow writes no 16-bit RGB; a tRNS of (0, 0, 65535) is patched into ImageMagick's PNG48.
    ScratchFolder folder;
    const std::string path = folder / "deep.png";
    ASSERT_TRUE(makeFixture("convert -size 2x2 xc:blue -depth 16 -define png:include-chunk=none PNG48:" + quote(path)));
    // The chunk goes in front of IDAT, as PNG requires, and IDAT's length field starts 4 bytes
    // before its name. The length of 6 covers three 16-bit samples; the CRC covers name and data
    // but not the length.
    const std::string script =
        "import struct, zlib\n"
        "d = open('" + path + "', 'rb').read()\n"
        "at = d.index(b'IDAT') - 4\n"
        "body = b'tRNS' + struct.pack('>HHH', 0, 0, 65535)\n"
        "chunk = struct.pack('>I', 6) + body + struct.pack('>I', zlib.crc32(body))\n"
        "open('" + path + "', 'wb').write(d[:at] + chunk + d[at:])\n";
    ASSERT_TRUE(makeFixture(kPython + " -c " + quote(script)));
    PicImage::PicImage image;
    ASSERT_TRUE(decodePath(image, path, PicImage::FormatPNG)) << image.GetLastError();
    EXPECT_EQ(image.GetTransparentColor(), (PicImage::RGBQuad{255, 0, 0, 0}));
    EXPECT_EQ(image.GetTransparentIndex(), 0);
}

TEST(PngDecode, GreyTwoBitPaletteAndFailures) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    ScratchFolder folder;
    const std::string path = folder / "grey2.png";
    ASSERT_TRUE(makeFixture("convert " + kPngSource + " " + kGrey2 + " PNG:" + quote(path)));
    PicImage::PicImage image;
    ASSERT_TRUE(decodePath(image, path, PicImage::FormatPNG));
    // Two bits give four levels spread over 0 to 255 in steps of 255 / 3: 0, 85, 170, 255.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(image.GetPaletteColor(i).red, 85 * i);

    // Not a PNG: libpng's message; a cut stream fails with its read error.
    Bytes bytes = readFile(path);
    Bytes notPng = bytes;
    // Byte 1 is the 'P' of the signature.
    notPng[1] = 'X';
    PicImage::PicMemFile file(notPng.data(), int32_t(notPng.size()));
    PicImage::PicImage refused;
    EXPECT_FALSE(refused.Decode(&file, PicImage::FormatPNG));
    EXPECT_STREQ(refused.GetLastError(), "Not a PNG file");
    // The closing IEND chunk takes 12 bytes, so dropping 20 also cuts 8 bytes off the chunk before
    // it.
    Bytes cut(bytes.begin(), bytes.begin() + long(bytes.size() - 20));
    PicImage::PicMemFile cutFile(cut.data(), int32_t(cut.size()));
    EXPECT_FALSE(refused.Decode(&cutFile, PicImage::FormatPNG));
    EXPECT_STREQ(refused.GetLastError(), "Read Error");

    // Colour type 1 is refused by libpng's header check.
    Bytes badType = bytes;
    // The signature takes 8 bytes, the chunk length and name 8, width and height 8 and the bit
    // depth 1, so the colour type is byte 25.
    badType[25] = 1;
    PicImage::PicMemFile badFile(badType.data(), int32_t(badType.size()));
    EXPECT_FALSE(refused.Decode(&badFile, PicImage::FormatPNG));
    EXPECT_NE(std::string(refused.GetLastError()), "");

    PicImage::PicImage header;
    header.SetHeaderOnly();
    PicImage::PicMemFile again(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(header.Decode(&again, PicImage::FormatPNG));
    EXPECT_EQ(header.GetWidth(), 21u);
    EXPECT_EQ(header.GetHeight(), 13u);
}

TEST(PngEncode, RoundTripsThroughImageMagick) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    const struct {
        const char* name;
        const char* options;
        uint32_t interlace;
    } cases[] = {
        {"rgb", "", 0},           {"rgbInterlaced", "", 1},          {"palette", "-colors 50", 0},
        {"grey", "-colorspace gray", 0}, {"mono", "-monochrome", 0}, {"rgba", "-alpha set -channel A -fx 'i/w' +channel", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string source = folder / "source.png", out = folder / "out.png";
        ASSERT_TRUE(makeFixture("convert " + kPngSource + " " + c.options + " " + quote(source)));
        PicImage::PicImage image;
        ASSERT_TRUE(decodePath(image, source, PicImage::FormatPNG));
        image.SetType(PicImage::FormatPNG);
        // Set after the decode, so that the case and not the source file decides the interlacing
        // of the output.
        image.SetCodecOption(c.interlace);
        ASSERT_TRUE(image.Save(out.c_str(), PicImage::FormatPNG)) << image.GetLastError();
        // The reference is the decoded image, so this line tests the encoder alone; the decoder is
        // checked against ImageMagick in PngOracleTest.
        EXPECT_EQ(magickRgb(out, "-alpha off rgb"), rgbTopDown(image));
        PicImage::PicImage back;
        ASSERT_TRUE(decodePath(back, out, PicImage::FormatPNG));
        EXPECT_EQ(rgbTopDown(back), rgbTopDown(image));
        EXPECT_EQ(back.AlphaIsValid(), image.AlphaIsValid());
        if (image.AlphaIsValid()) { EXPECT_EQ(alphaTopDown(back), alphaTopDown(image)); }
    }
}

}  // namespace
