// TGA, PCX and WBMP: files made by ImageMagick and netpbm decode to the
// same pixels as ImageMagick reads; hand-made edge cases.
#include <gtest/gtest.h>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicMemFile.h"

using namespace ImagingTest;

namespace {

// The fixed seed makes plasma draw the same picture on each run. At 27 pixels a 1-bit line takes 4
// bytes with 5 bits left over, and a 24-bit line takes 81 bytes, so line padding comes into play.
// It has to stand before kSmallOracleCases, whose commands are built from it during static
// initialisation.
const std::string kSmallSource = "-seed 5 -size 27x13 plasma:fractal";

// Returns Decode's verdict; after a false the reason stays in image.GetLastError(), which the
// edge-case tests compare word for word. The same image may be passed again, even after a refusal.
bool decodeSmall(PicImage::PicImage& image, Bytes& bytes, uint32_t format) {
    PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
    return image.Decode(&file, format);
}

struct SmallOracleCase {
    const char* name;
    // Without a %s the command is a pipe that writes the picture to standard output, and the test
    // adds the redirection itself.
    std::string command;  // %s: output path
    uint32_t format;
    // Depth of the decoded image, not of the file: the tga32Rle row expects 24, because alpha is
    // kept in a plane of its own.
    uint32_t bpp;
    // ImageMagick 6 reads its own bottom-up TGA rows from the top and shows
    // netpbm's 1-bit PCX inverted; Pillow follows the headers there.
    bool pillowOracle = false;
};

const SmallOracleCase kSmallOracleCases[] = {
    {"tga24", "convert " + kSmallSource + " -compress none TGA:%s", PicImage::FormatTGA, 24, true},
    {"tga24Rle", "convert " + kSmallSource + " -compress RLE TGA:%s", PicImage::FormatTGA, 24, true},
    {"tga32Rle", "convert " + kSmallSource + " -alpha set -channel A -fx 'i/w' +channel -compress RLE TGA:%s",
     PicImage::FormatTGA, 24, true},
    {"tga8", "convert " + kSmallSource + " -colors 100 -type Palette -compress none TGA:%s", PicImage::FormatTGA, 8, true},
    {"tgaGrey", "convert " + kSmallSource + " -colorspace gray -type Grayscale -compress RLE TGA:%s", PicImage::FormatTGA, 8, true},
    {"pcx24", "convert " + kSmallSource + " ppm:- | ppmtopcx -24bit", PicImage::FormatPCX, 24},
    {"pcx8", "convert " + kSmallSource + " -colors 200 ppm:- | ppmtopcx -8bit", PicImage::FormatPCX, 8},
    {"pcx16Planes", "convert " + kSmallSource + " -colors 16 ppm:- | ppmtopcx -planes 4", PicImage::FormatPCX, 4},
    {"pcxMono", "convert " + kSmallSource + " -monochrome ppm:- | ppmtopcx", PicImage::FormatPCX, 1, true},
    {"pcxMagick", "convert " + kSmallSource + " -colors 50 PCX:%s", PicImage::FormatPCX, 8},
    {"wbmp", "convert " + kSmallSource + " -monochrome pbm:- | pbmtowbmp", PicImage::FormatWBMP, 1},
};

class SmallCodecOracleTest : public testing::TestWithParam<SmallOracleCase> {};

// Makes the fixture with the row's command, decodes it, then compares depth and pixels with one
// oracle: Pillow where the row asks for it, otherwise ImageMagick.
TEST_P(SmallCodecOracleTest, DecodesLikeImageMagick) {
    if (!haveProgram("convert") || !haveProgram("ppmtopcx") || !haveProgram("pbmtowbmp"))
        GTEST_SKIP() << "convert, ppmtopcx or pbmtowbmp missing (packages imagemagick, netpbm)";
    const SmallOracleCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder / "picture";
    std::string command = c.command;
    // Only the first %s is replaced, by the quoted path, so "TGA:%s" turns into "TGA:" plus the
    // path. The netpbm rows have none and get " > " plus the path instead.
    const size_t at = command.find("%s");
    if (at != std::string::npos) command.replace(at, 2, quote(path));
    else command += " > " + quote(path);
    ASSERT_TRUE(makeFixture(command));
    PicImage::PicImage image;
    // The file is called plain "picture", so no extension hints at the format and the row has to
    // pass it.
    ASSERT_TRUE(decodePath(image, path, c.format)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), c.bpp);
    if (c.pillowOracle) {
        const Bytes expected = pillowPixels(path);
        // An empty reading counts as Pillow being absent and skips the rest; the decode and the
        // depth have been checked by then.
        if (expected.empty()) GTEST_SKIP() << "Pillow missing (package python3-pil)";
        EXPECT_EQ(rgbTopDown(image), expected);
        if (image.AlphaIsValid()) { EXPECT_EQ(alphaTopDown(image), pillowPixels(path, "A")); }
        return;
    }
    // The prefix names the reader for ImageMagick, since the path has no extension to choose it
    // by.
    const std::string typed = (c.format == PicImage::FormatTGA   ? "tga:"
                               : c.format == PicImage::FormatPCX ? "pcx:"
                                                                 : "wbmp:") + path;
    EXPECT_EQ(rgbTopDown(image), magickRgb(typed, "-alpha off rgb"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SmallCodecOracleTest, testing::ValuesIn(kSmallOracleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds the fixed 18-byte TGA header with no identifier, no colour map and origin 0. Width and
// height are stored low byte first: 300, or 0x012C, would become 0x2C, 0x01. Bit 0x20 of the
// descriptor marks the first row as the top one; with 0 the rows run from the bottom.
Bytes tgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor) {
    return {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
            uint8_t(height >> 8), depth, descriptor};
}

TEST(TgaDecode, EdgeCases) {
    // Top-down: the first file row is the top row.
    Bytes topDown = tgaHeader(2, 1, 2, 24, 0x20);
    // TGA stores blue, green, red, so these six bytes are a red pixel and then a blue one. Were
    // the top-down bit ignored, blue would come out first.
    topDown.insert(topDown.end(), {0, 0, 255, 255, 0, 0});
    PicImage::PicImage image;
    ASSERT_TRUE(decodeSmall(image, topDown, PicImage::FormatTGA));
    EXPECT_EQ(rgbTopDown(image), (Bytes{255, 0, 0, 0, 0, 255}));

    // A 16-bit pixel 0x7FFF.
    Bytes sixteen = tgaHeader(2, 1, 1, 16, 0);
    // Low byte first, this is 0x7FFF: all three 5-bit fields hold 31. The expected 248 is 31 << 3,
    // so the field is shifted up and not stretched to 255.
    sixteen.insert(sixteen.end(), {0xFF, 0x7F});
    ASSERT_TRUE(decodeSmall(image, sixteen, PicImage::FormatTGA));
    EXPECT_EQ(rgbTopDown(image), (Bytes{248, 248, 248}));

    // A run crossing the row end decodes like its raw twin.
    Bytes raw = tgaHeader(3, 3, 2, 8, 0);
    raw.insert(raw.end(), {7, 7, 7, 7, 9, 1});
    Bytes rle = tgaHeader(11, 3, 2, 8, 0);
    // In 0x83 the high bit marks a run and the low seven bits plus one give its length, 4. Three
    // of the sevens fill the first row and the fourth starts the second. Then 0x01 announces two
    // literal bytes, 9 and 1, which completes the six pixels.
    rle.insert(rle.end(), {0x83, 7, 0x01, 9, 1});
    PicImage::PicImage rawImage, rleImage;
    ASSERT_TRUE(decodeSmall(rawImage, raw, PicImage::FormatTGA));
    ASSERT_TRUE(decodeSmall(rleImage, rle, PicImage::FormatTGA)) << rleImage.GetLastError();
    EXPECT_EQ(rgbTopDown(rleImage), rgbTopDown(rawImage));

    // Size and depth are acceptable here, so the type 0 alone must cause the refusal.
    Bytes unknown = tgaHeader(0, 1, 1, 24, 0);
    EXPECT_FALSE(decodeSmall(image, unknown, PicImage::FormatTGA));
    EXPECT_STREQ(image.GetLastError(), "Unknown TGA image type");
    Bytes badDepth = tgaHeader(2, 1, 1, 12, 0);
    EXPECT_FALSE(decodeSmall(image, badDepth, PicImage::FormatTGA));
    EXPECT_STREQ(image.GetLastError(), "bad TGA header");
}

TEST(PcxDecode, Failures) {
    Bytes header(128, 0);
    // Byte 0 is the PCX mark 10, byte 1 the version, byte 2 switches run-length coding on, and
    // byte 3 is the bits per sample. Byte 8 is the low byte of the last column: 3 with a first
    // column of 0 gives width 4, and the zero rows give height 1. Bytes 65 and 66 set one plane of
    // 4 bytes a line, so the picture holds exactly 4 bytes.
    header[0] = 10, header[1] = 5, header[2] = 1, header[3] = 8, header[8] = 3, header[65] = 1, header[66] = 4;
    Bytes overRun = header;
    // The two top bits of 0xC5 mark a run and the low six give its count, 5.
    overRun.insert(overRun.end(), {0xC5, 1});  // 5 bytes of 4 expected
    PicImage::PicImage image;
    EXPECT_FALSE(decodeSmall(image, overRun, PicImage::FormatPCX));
    EXPECT_STREQ(image.GetLastError(), "repeat count spans end of image");
    Bytes badMarker = header;
    // Bytes 1 to 4 are below 0xC0 and stand for themselves, filling the picture. The 11 sits where
    // the palette marker 12 belongs; the 768 bytes added next are a full palette of 256 x 3,
    // leaving the marker as the only fault.
    badMarker.insert(badMarker.end(), {1, 2, 3, 4, 11});
    badMarker.resize(badMarker.size() + 768);
    EXPECT_FALSE(decodeSmall(image, badMarker, PicImage::FormatPCX));
    EXPECT_STREQ(image.GetLastError(), "bad color map signature");
    Bytes notPcx = header;
    notPcx[0] = 11;
    EXPECT_FALSE(decodeSmall(image, notPcx, PicImage::FormatPCX));
    EXPECT_STREQ(image.GetLastError(), "Error: Not a PCX file");
    // Lines shorter than the width needs are refused, never read past.
    Bytes shortLines = header;
    shortLines[66] = 2;
    // Far more data than the 4 pixels need, so the short line length is what is being tried, not a
    // lack of bytes.
    shortLines.insert(shortLines.end(), 64, 0);
    EXPECT_FALSE(decodeSmall(image, shortLines, PicImage::FormatPCX));
    // One plane of a depth other than 1, 2, 4 or 8 bits is refused, never unpacked.
    for (const uint8_t bits : {3, 9, 16, 255}) {
        SCOPED_TRACE(int(bits));
        Bytes deep = header;
        // Last column 1 makes the picture 2 pixels wide, and 8 bytes a line would hold even two
        // 16-bit pixels.
        deep[3] = bits, deep[66] = 8, deep[8] = 1;
        deep.insert(deep.end(), 16, 0x11);
        // The correct marker and a full palette follow, so the message checked below concerns the
        // depth and not the colour map.
        deep.push_back(12);
        deep.resize(deep.size() + 768);
        EXPECT_FALSE(decodeSmall(image, deep, PicImage::FormatPCX));
        EXPECT_STREQ(image.GetLastError(), "corrupted PCX");
    }
}

TEST(WbmpDecode, HeaderRules) {
    Bytes sixteen = {0, 0, 0x10, 0x10};
    // Two bytes for each of 16 rows. 0xF0 is four 1 bits and four 0 bits, and in WBMP a 1 is
    // white: pixel 0 reads 255 and pixel 4 reads 0.
    sixteen.insert(sixteen.end(), 32, 0xF0);
    PicImage::PicImage image;
    ASSERT_TRUE(decodeSmall(image, sixteen, PicImage::FormatWBMP));
    EXPECT_EQ(image.GetWidth(), 16u);
    EXPECT_EQ(image.GetPixelColor(0, 0).red, 255);
    EXPECT_EQ(image.GetPixelColor(4, 0).red, 0);
    // WBMP sizes carry 7 bits a byte, with the high bit set while more follow: 1 x 16384 + 0 x 128
    // + 1 = 16385. A line that wide takes 2049 bytes, and only two are supplied.
    Bytes wide = {0, 0, 0x81, 0x80, 0x01, 1, 0, 0};  // width 16385
    EXPECT_FALSE(decodeSmall(image, wide, PicImage::FormatWBMP));
    EXPECT_STREQ(image.GetLastError(), "Corrupted WBMP");
    Bytes typeOne = {1, 0, 2, 2, 0, 0};
    EXPECT_FALSE(decodeSmall(image, typeOne, PicImage::FormatWBMP));
    EXPECT_STREQ(image.GetLastError(), "Unsupported WBMP type");
}

TEST(SmallCodecEncode, TgaAndWbmpReadBack) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    ScratchFolder folder;
    PicImage::PicImage colour(9, 4, 24);
    // Blue grows with x up to 160, green with y up to 150 and red stays 77, so a flip, swapped
    // axes or exchanged channels would all show in the comparison.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x) colour.SetPixelColor(x, y, PicImage::RGBQuad{uint8_t(20 * x), uint8_t(50 * y), 77, 0});
    const std::string tga = folder / "out.tga";
    ASSERT_TRUE(colour.Save(tga.c_str(), PicImage::FormatTGA));
    const Bytes pillow = pillowPixels(tga);
    // Pillow is a second opinion only: without it the test still goes on to the project's own
    // decoder.
    if (!pillow.empty()) { EXPECT_EQ(pillow, rgbTopDown(colour)); }
    PicImage::PicImage back;
    ASSERT_TRUE(decodePath(back, tga, PicImage::FormatTGA));
    EXPECT_EQ(rgbTopDown(back), rgbTopDown(colour));
    PicImage::PicImage mono(19, 3, 1);
    mono.SetGreyPalette();
    mono.SetPixelIndex(3, 1, 1);
    // Nineteen pixels need 3 bytes with 5 spare bits. Column 18 is the last one used, in the third
    // byte, and row 2 is the top row because rows count from the bottom.
    mono.SetPixelIndex(18, 2, 1);
    const std::string wbmp = folder / "out.wbmp";
    ASSERT_TRUE(mono.Save(wbmp.c_str(), PicImage::FormatWBMP));
    EXPECT_EQ(magickRgb("wbmp:" + wbmp), rgbTopDown(mono));
    // A 24-bit picture has no WBMP form, so Save has to return false and leave its reason in the
    // source image.
    EXPECT_FALSE(colour.Save(wbmp.c_str(), PicImage::FormatWBMP));
    EXPECT_STREQ(colour.GetLastError(), "Can't save this image as WBMP");
}

}  // namespace

namespace {

// Takes each depth from a BMP, writes it as PCX and compares the result with Pillow, if present,
// and with the project's own decoder. The second reader matters because an encoder and a decoder
// sharing one mistake would agree with each other.
TEST(PcxEncode, EveryDepthReadsBack) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    const struct {
        const char* name;
        const char* options;
    } cases[] = {{"colour", ""}, {"palette", "-colors 100"}, {"sixteen", "-colors 16"}, {"mono", "-monochrome"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string source = folder / "source.bmp", out = folder / "out.pcx";
        // Odd width: every plane line gets its fill byte.
        ASSERT_TRUE(makeFixture("convert " + kSmallSource + " " + c.options + " BMP3:" + quote(source)));
        PicImage::PicImage image;
        ASSERT_TRUE(decodePath(image, source, PicImage::FormatBMP));
        ASSERT_TRUE(image.Save(out.c_str(), PicImage::FormatPCX)) << image.GetLastError();
        const Bytes pillow = pillowPixels(out);
        if (!pillow.empty()) { EXPECT_EQ(pillow, rgbTopDown(image)); }
        PicImage::PicImage back;
        // The format is given outright, and the expected pixels come from the decoded BMP, so
        // colour reduction by convert has no part in the comparison.
        ASSERT_TRUE(decodePath(back, out, PicImage::FormatPCX)) << back.GetLastError();
        EXPECT_EQ(rgbTopDown(back), rgbTopDown(image));
    }
}

}  // namespace
