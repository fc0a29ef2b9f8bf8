// The TIFF codec: files made by ImageMagick, tiffcp and Pillow decode to the
// same pixels as libtiff's own tiff2rgba gives; pages, orientation, 16-bit
// scaling, palettes, resolution; encode round trips.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdlib>
#include <functional>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicIOFile.h"
#include "imaging/codecs/PicImageTIF.h"
#include "imaging/codecs/PicMemFile.h"

using namespace ImagingTest;

namespace {

// The size fits no tile evenly: 37 is two 16-pixel tiles plus 5 columns and 21 is one plus 5 rows,
// so edge tiles are only partly filled. At 4 bits a line ends in half a byte, and at 1 bit three
// bits are left over.
const std::string kTifSource = "-seed 3 -size 37x21 plasma:fractal";
const std::string kPython = "/usr/bin/python3";

// Demands all three programs together, so a test that uses only one of them is skipped as well
// when another is absent.
bool haveTools() { return haveProgram("convert") && haveProgram("tiffcp") && haveProgram("tiff2rgba"); }

// libtiff's RGBA reading of the file (orientation applied), as RGB triples.
Bytes rgbaOracle(const ScratchFolder& folder, const std::string& path) {
    // tiff2rgba writes an uncompressed RGBA copy, and ImageMagick only unpacks that copy with its
    // alpha dropped. Compression, tiles and planes of the original are thus resolved by libtiff.
    // An empty result means the conversion failed, and callers must check for it before comparing.
    const std::string out = folder / "oracle.tif";
    if (!makeFixture("tiff2rgba -c none " + quote(path) + " " + quote(out))) return {};
    return magickRgb(out, "-alpha off rgb");
}

struct TifOracleCase {
    const char* name;
    const char* make;     // ImageMagick options for the base file
    const char* tiffcp;   // tiffcp options, or empty
    // Depth of the decoded image. It can differ from the file: the 2-bit grey row expects 8, and
    // rows with alpha do not count the alpha samples.
    uint32_t bpp;
};

// The rows vary one thing at a time: compression, strips against tiles, contiguous against
// separate planes, alpha, and sample depth. ImageMagick makes the base file and tiffcp then
// rewrites it into the wanted layout, with an empty third field meaning the base is used as it is.
const TifOracleCase kTifOracleCases[] = {
    {"rgb", "-depth 8", "", 24},
    {"rgbLzw", "-depth 8", "-c lzw", 24},
    {"rgbZip", "-depth 8", "-c zip", 24},
    {"rgbJpeg", "-depth 8", "-c jpeg", 24},
    {"rgbTiles", "-depth 8", "-c lzw -t -w 16 -l 16", 24},
    {"rgbZipTiles", "-depth 8", "-c zip -t -w 32 -l 16", 24},
    {"rgbSeparate", "-depth 8", "-p separate", 24},
    {"rgba", "-depth 8 -alpha set -channel A -fx 'i/w' +channel", "-c lzw", 24},
    {"grey8", "-colorspace gray -depth 8", "-c lzw", 8},
    {"grey8Tiles", "-colorspace gray -depth 8", "-c lzw -t -w 16 -l 16", 8},
    {"greyAlphaTiles", "-colorspace gray -depth 8 -alpha set -channel A -fx 'i/w' +channel", "-c zip -t -w 16 -l 16", 8},
    {"grey8Strips", "-colorspace gray -depth 8", "-c zip -r 4", 8},
    {"grey4", "-colorspace gray -depth 4", "", 4},
    {"grey2", "-colorspace gray -depth 2", "", 8},
    {"bilevel", "-type bilevel -depth 1", "-c g4", 1},
    {"palette8", "-colors 60 -type Palette", "-c lzw", 8},
    {"palette4", "-colors 12 -type Palette -depth 4", "", 4},
};

class TifOracleTest : public testing::TestWithParam<TifOracleCase> {};

// The oracle depends on the row. Opaque colour is compared with tiff2rgba, opaque grey and palette
// pictures with ImageMagick, and pictures with alpha have both their colours and their alpha plane
// checked.
TEST_P(TifOracleTest, DecodesLikeLibtiffRgba) {
    if (!haveTools()) GTEST_SKIP() << "convert, tiffcp or tiff2rgba missing (packages imagemagick, libtiff-tools)";
    const TifOracleCase& c = GetParam();
    ScratchFolder folder;
    const std::string base = folder / "base.tif", path = folder / "picture.tif";
    ASSERT_TRUE(makeFixture("convert " + kTifSource + " " + c.make + " -compress none " + quote(base)));
    if (*c.tiffcp) { ASSERT_TRUE(makeFixture(std::string("tiffcp ") + c.tiffcp + " " + quote(base) + " " + quote(path))); }
    // Picks the rewritten file if tiffcp ran, otherwise the base; path names no file in the second
    // case.
    const std::string& file = *c.tiffcp ? path : base;
    PicImage::PicImage image;
    // Format 0 names no codec, so the decoder has to recognise TIFF from the data, which the
    // GetType check below confirms.
    ASSERT_TRUE(decodePath(image, file, 0)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), PicImage::FormatTIF);
    EXPECT_EQ(image.GetBpp(), c.bpp);
    // Colour data: libtiff's RGBA reading (JPEG and YCbCr as libtiff decodes them).
    const Bytes expected = c.bpp == 24 ? rgbaOracle(folder, file) : Bytes{};
    // A failed conversion yields an empty oracle; stopping here reports that instead of a
    // misleading pixel mismatch.
    if (c.bpp == 24) { ASSERT_FALSE(expected.empty()); }
    if (!image.AlphaIsValid()) {
        EXPECT_EQ(rgbTopDown(image), c.bpp == 24 ? expected : magickRgb(file));
        return;
    }
    // With alpha: colours as libtiff's RGBA reader gives them (premultiplied), and the alpha plane.
    int status = 0;
    // Writes the alpha channel as raw bytes, one per pixel with the top row first, the same shape
    // as alphaTopDown returns.
    const Bytes alpha = runCommand("convert " + quote(file) + " -alpha extract -depth 8 gray:-", &status);
    EXPECT_EQ(alphaTopDown(image), alpha);
    // Grey with alpha keeps its stored values, not multiplied by alpha, so it must match
    // ImageMagick exactly. Colour is handled below.
    if (c.bpp == 8) {
        EXPECT_EQ(rgbTopDown(image), magickRgb(file, "-alpha off rgb"));
        return;
    }
    const Bytes plain = magickRgb(file, "-alpha off rgb");
    const Bytes decoded = rgbTopDown(image);
    // Has to be fatal, because the loop indexes plain with positions taken from decoded.
    ASSERT_EQ(decoded.size(), plain.size());
    // The three colour bytes of a pixel share one alpha byte, hence alpha[i / 3]. A plain value of
    // 200 under alpha 128 gives 200 x 128 / 255 = 100 after truncation, and 99 to 101 pass: the
    // two sides may round differently by one step.
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_LE(std::abs(int(decoded[i]) - int(plain[i]) * alpha[i / 3] / 255), 1) << i;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TifOracleTest, testing::ValuesIn(kTifOracleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Decodes both files, the separate-plane one into `separate`, and expects the
// same colours and alpha from both.
void expectSameAsContiguous(const std::string& contiguousPath, const std::string& separatePath,
                            PicImage::PicImage& separate) {
    // An ASSERT in this helper leaves only the helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The picture left in `separate` is theirs to check
    // further.
    PicImage::PicImage contiguous;
    ASSERT_TRUE(decodePath(contiguous, contiguousPath, PicImage::FormatTIF)) << contiguous.GetLastError();
    ASSERT_TRUE(decodePath(separate, separatePath, PicImage::FormatTIF)) << separate.GetLastError();
    // With two samples per pixel the alpha lies in the second plane, so a reader that stopped
    // after the first would fail here.
    ASSERT_TRUE(separate.AlphaIsValid());
    EXPECT_EQ(rgbTopDown(separate), rgbTopDown(contiguous));
    EXPECT_EQ(alphaTopDown(separate), alphaTopDown(contiguous));
}

// Separate planes of non-colour data: every plane is read, not only the first.
// ImageMagick misreads such files, so the oracle is its reading of the
// contiguous file they were made from.
TEST(TifDecode, SeparatePlanesDecodeLikeTheContiguousFile) {
    if (!haveTools()) GTEST_SKIP() << "convert or tiffcp missing (packages imagemagick, libtiff-tools)";
    // The alpha rises from left to right while the grey comes from the plasma, so reading one
    // plane in place of the other cannot go unnoticed.
    const std::string greyAlpha = "-colorspace gray -alpha set -channel A -fx 'i/w' +channel";
    // (tiffcp makes separate planes of 8-bit samples only.)
    const struct {
        const char* name;
        std::string make;
        const char* tiffcp;
    } cases[] = {
        {"strips", greyAlpha + " -depth 8", "-p separate -c lzw -r 5"},
        {"tiles", greyAlpha + " -depth 8", "-p separate -c zip -t -w 16 -l 16"},
        {"one strip", greyAlpha + " -depth 8", "-p separate -c none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string base = folder / "base.tif", path = folder / "separate.tif";
        ASSERT_TRUE(makeFixture("convert " + kTifSource + " " + c.make + " -compress none " + quote(base)));
        ASSERT_TRUE(makeFixture(std::string("tiffcp ") + c.tiffcp + " " + quote(base) + " " + quote(path)));
        PicImage::PicImage separate;
        ASSERT_NO_FATAL_FAILURE(expectSameAsContiguous(base, path, separate));
        // Checked against ImageMagick too, on the contiguous base. Otherwise two decodes that were
        // wrong in the same way would satisfy the helper.
        EXPECT_EQ(rgbTopDown(separate), magickRgb(base, "-alpha off rgb"));
        EXPECT_EQ(alphaTopDown(separate), runCommand("convert " + quote(base) + " -alpha extract -depth 8 gray:-"));
    }
}

TEST(TifDecode, PagesOfAMultiPageFile) {
    if (!haveTools()) GTEST_SKIP() << "convert or tiffcp missing (packages imagemagick, libtiff-tools)";
    ScratchFolder folder;
    const std::string path = folder / "pages.tif";
    // Each page has its own size and colour, so the width alone tells which page was decoded.
    ASSERT_TRUE(makeFixture("convert -size 5x4 xc:red -size 6x3 xc:lime -size 7x2 xc:blue -depth 8 " + quote(path)));
    PicImage::PicImage third;
    // Frames count from 0, so 2 is the 7x2 blue page. The choice has to be made before decoding.
    third.SetFrame(2);
    ASSERT_TRUE(decodePath(third, path, PicImage::FormatTIF)) << third.GetLastError();
    EXPECT_EQ(third.GetWidth(), 7u);
    EXPECT_EQ(third.GetPixelColor(0, 0).blue, 255);
    EXPECT_EQ(third.GetFrameCount(), 3);
    PicImage::PicImage beyond;
    // Three pages end at frame 2. The request for frame 3 fails, yet the page count is still
    // filled in, so a caller can learn the valid range from a refused decode.
    beyond.SetFrame(3);
    EXPECT_FALSE(decodePath(beyond, path, PicImage::FormatTIF));
    EXPECT_STREQ(beyond.GetLastError(), "Error: page not present in TIFF file");
    EXPECT_EQ(beyond.GetFrameCount(), 3);
}

// Grey data goes through the strip reader, colour through libtiff's RGBA
// reader; both come out upright, as ImageMagick's -auto-orient shows them.
TEST(TifDecode, OrientationIsAppliedToGreyAndColour) {
    if (!haveTools() || !haveProgram("tiffset")) GTEST_SKIP() << "libtiff-tools or imagemagick missing";
    for (const char* kind : {"-colorspace gray -depth 8", "-type truecolor -depth 8"}) {
        // Orientation 1 is the normal upright one and is left out. Values 5 to 8 exchange the
        // axes, so the 37x21 picture comes out as 21x37, and a decoder that kept the old line
        // length would scramble it.
        for (const int orientation : {2, 3, 4, 5, 6, 7, 8}) {
            SCOPED_TRACE(std::string(kind) + " orientation " + std::to_string(orientation));
            ScratchFolder folder;
            const std::string path = folder / "picture.tif";
            ASSERT_TRUE(makeFixture("convert " + kTifSource + " " + kind + " -compress none " + quote(path)));
            // Tag 274 is the orientation. Only the tag is rewritten and the stored pixels stay as
            // they are, so all turning is left to the reader.
            ASSERT_TRUE(makeFixture("tiffset -s 274 " + std::to_string(orientation) + " " + quote(path)));
            PicImage::PicImage image;
            ASSERT_TRUE(decodePath(image, path, PicImage::FormatTIF));
            int status = 0;
            const Bytes expected =
                runCommand("convert " + quote(path) + " -auto-orient -alpha off -depth 8 rgb:- 2>/dev/null", &status);
            // Without this check a failed convert, whose messages are thrown away, would look like
            // a decoding error.
            ASSERT_EQ(status, 0);
            EXPECT_EQ(rgbTopDown(image), expected);
        }
    }
}

TEST(TifDecode, SixteenBitGreyTakesOneScale) {
    // Importing PIL is itself the probe: the command succeeds only when both the interpreter and
    // Pillow are there.
    if (!makeFixture(kPython + " -c 'import PIL'")) GTEST_SKIP() << "Pillow missing (package python3-pil)";
    ScratchFolder folder;
    const std::string path = folder / "deep.tif";
    // Rows whose brightest sample is 0x0FFF, and a darker row.
    const std::string script = "from PIL import Image\n"
                               "im = Image.new('I;16', (3, 3))\n"
                               "im.putdata([0x0FFF, 0x0800, 0, 0x0FFF, 0x0010, 0x0100, 0x00FF, 0x0080, 0])\n"
                               "im.save('" + path + "')\n";
    ASSERT_TRUE(makeFixture(kPython + " -c " + quote(script)));
    PicImage::PicImage image;
    ASSERT_TRUE(decodePath(image, path, PicImage::FormatTIF)) << image.GetLastError();
    ASSERT_EQ(image.GetBpp(), 8u);
    // Rows count from the bottom, so y = 2 is the first row of the list. Its brightest sample,
    // 0x0FFF, becomes 255, which amounts to dropping the four low bits.
    EXPECT_EQ(image.GetPixelIndex(0, 2), 255);
    // 0x0800 >> 4 = 0x80.
    EXPECT_EQ(image.GetPixelIndex(1, 2), 0x80);
    // The last sample of the middle row: 0x0100 >> 4 = 0x10.
    EXPECT_EQ(image.GetPixelIndex(2, 1), 0x10);
    // The darker bottom row has 0x00FF as its maximum. One scale for the whole picture gives 0x0F;
    // a scale chosen for each row would have lifted it to 255.
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0x0F);
}

// Runs several checks on one small file in turn: resolution and palette first, then refusal of a
// spoilt signature, then a header-only decode. The file's bytes are read after tiffset has changed
// the tag.
TEST(TifDecode, ResolutionBilevelPaletteAndDamage) {
    if (!haveTools()) GTEST_SKIP() << "convert or tiffcp missing (packages imagemagick, libtiff-tools)";
    ScratchFolder folder;
    const std::string path = folder / "res.tif";
    ASSERT_TRUE(makeFixture("convert -size 8x2 xc:white -fill black -draw 'point 1,0' -type bilevel -depth 1 -units "
                            "PixelsPerCentimeter -density 100 " + quote(path)));
    // The same bits read as white-is-zero.
    ASSERT_TRUE(makeFixture("tiffset -s 262 0 " + quote(path)));
    PicImage::PicImage image;
    ASSERT_TRUE(decodePath(image, path, PicImage::FormatTIF)) << image.GetLastError();
    // 100 pixels per centimetre x 2.54 = 254 per inch.
    EXPECT_EQ(image.GetXDpi(), 254);
    // Tag 262 is the photometric meaning, and 0 there says that sample 0 is white. The decoder
    // expresses this in the palette, with entry 0 white and entry 1 black.
    EXPECT_EQ(image.GetPaletteColor(0).red, 255);
    EXPECT_EQ(image.GetPaletteColor(1).red, 0);
    EXPECT_EQ(rgbTopDown(image), magickRgb(path));

    // Not a TIFF, and a TIFF cut in its pixel data.
    Bytes bytes = readFile(path);
    Bytes notTiff = bytes;
    // The first byte belongs to the byte-order mark that opens a TIFF, so libtiff cannot open the
    // file. The spoilt bytes are a copy; the originals are needed again below.
    notTiff[0] = 'X';
    PicImage::PicMemFile refused(notTiff.data(), int32_t(notTiff.size()));
    EXPECT_FALSE(image.Decode(&refused, PicImage::FormatTIF));
    EXPECT_STREQ(image.GetLastError(), "Error encountered while opening TIFF file");

    PicImage::PicImage header;
    // Must be set before Decode. The size is still filled in from the header.
    header.SetHeaderOnly();
    PicImage::PicMemFile whole(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(header.Decode(&whole, PicImage::FormatTIF));
    EXPECT_EQ(header.GetWidth(), 8u);
}

// Both values exceed INT32_MAX, 2147483647, already before any conversion. Per centimetre the
// factor 2.54 takes 4000000000 to about 10160000000, which does not fit 32 bits at all, so the
// limit has to be applied after scaling in a wider type.
TEST(TifDecode, HugeResolutionIsClamped) {
    if (!haveTools()) GTEST_SKIP() << "convert or tiffcp missing (packages imagemagick, libtiff-tools)";
    ScratchFolder folder;
    const std::string inches = folder / "inch.tif";
    const std::string centimetres = folder / "cm.tif";
    ASSERT_TRUE(makeFixture("convert -size 4x2 xc:white -units PixelsPerInch -density 72 " + quote(inches)));
    ASSERT_TRUE(makeFixture("convert -size 4x2 xc:white -units PixelsPerCentimeter -density 72 " +
                            quote(centimetres)));
    for (const std::string& path : {inches, centimetres}) {
        // Tags 282 and 283 are the horizontal and vertical resolution; they get different values,
        // and both must end at the same limit.
        ASSERT_TRUE(makeFixture("tiffset -s 282 4000000000 " + quote(path)));
        ASSERT_TRUE(makeFixture("tiffset -s 283 3000000000 " + quote(path)));
        PicImage::PicImage image;
        ASSERT_TRUE(decodePath(image, path, PicImage::FormatTIF)) << image.GetLastError();
        EXPECT_EQ(image.GetXDpi(), INT32_MAX) << path;
        EXPECT_EQ(image.GetYDpi(), INT32_MAX) << path;
    }
}

TEST(TifEncode, RoundTripsThroughImageMagick) {
    if (!haveTools()) GTEST_SKIP() << "convert missing (package imagemagick)";
    const struct {
        const char* name;
        const char* options;
        // TIFF compression codes: 1 stores the data uncompressed and 5 is LZW.
        uint32_t compression;  // 0: by depth
    } cases[] = {
        {"rgbNone", "", 1},     {"rgbLzw", "", 5},          {"palette", "-colors 40 -type Palette", 0},
        {"jpegless", "-colorspace gray", 5}, {"mono", "-monochrome", 0}, {"sixteen", "-colors 16", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string source = folder / "source.bmp", out = folder / "out.tif";
        ASSERT_TRUE(makeFixture("convert " + kTifSource + " " + c.options + " BMP3:" + quote(source)));
        PicImage::PicImage image;
        ASSERT_TRUE(decodePath(image, source, PicImage::FormatBMP));
        // The codec option is kept per image type. The image was just decoded as BMP, so the type
        // has to change first, or the compression would be filed under BMP.
        image.SetType(PicImage::FormatTIF);
        image.SetCodecOption(c.compression);
        ASSERT_TRUE(image.Save(out.c_str(), PicImage::FormatTIF)) << image.GetLastError();
        // An outside reader confirms the file before the project's own decoder reads it back
        // below.
        EXPECT_EQ(magickRgb(out), rgbTopDown(image));
        PicImage::PicImage back;
        ASSERT_TRUE(decodePath(back, out, PicImage::FormatTIF)) << back.GetLastError();
        EXPECT_EQ(rgbTopDown(back), rgbTopDown(image));
    }
}

TEST(TifEncode, GreyRampIsWrittenAsMinIsBlack) {
    PicImage::PicImage image(6, 3, 8, PicImage::FormatTIF);
    image.SetGreyPalette();
    // Index 40x + y gives 18 different values up to 202, so a shifted row or column changes the
    // result.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x) image.SetPixelIndex(x, y, uint8_t(40 * x + y));
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    // The encoder hands over a buffer that the caller must release with std::free. The bytes are
    // copied into a vector first, and the decode below reads from that copy.
    ASSERT_TRUE(image.EncodeToMemory(buffer, size, PicImage::FormatTIF)) << image.GetLastError();
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
    PicImage::PicImage back;
    ASSERT_TRUE(back.Decode(&file, PicImage::FormatTIF)) << back.GetLastError();
    // Decoding stores the compression it found in the file as the codec option, which is how the
    // test sees what the encoder chose.
    EXPECT_EQ(back.GetCodecOption(PicImage::FormatTIF), 5u);  // LZW for 8 bits
    // Holds only if the palette comes back as the complete grey ramp in ascending order; a
    // min-is-white file would reverse it.
    EXPECT_TRUE(back.IsGreyScale());
    EXPECT_EQ(rgbTopDown(back), rgbTopDown(image));
}

TEST(TifEncode, MultiPageFile) {
    if (!haveProgram("identify")) GTEST_SKIP() << "identify missing (package imagemagick)";
    // The pages differ in size and in depth, so each must be written with tags of its own.
    PicImage::PicImage a(5, 4, 24), b(3, 2, 8);
    a.Clear(200);
    b.SetGreyPalette();
    b.Clear(7);
    PicImage::PicImage* pages[] = {&a, &b};
    ScratchFolder folder;
    const std::string out = folder / "pages.tif";
    {
        // The inner block ends the life of the file object before identify opens the same path.
        PicImage::PicIOFile file;
        ASSERT_TRUE(file.Open(out.c_str(), "w+b"));
        PicImage::PicImage writer;
        // The writer holds no picture itself: what is written comes from the array, in its order,
        // and the array merely points at a and b.
        ASSERT_TRUE(writer.Encode(&file, pages, 2, PicImage::FormatTIF)) << writer.GetLastError();
    }
    int status = 0;
    const Bytes listing = runCommand("identify -format '%w %h\\n' " + quote(out), &status);
    EXPECT_EQ(std::string(listing.begin(), listing.end()), "5 4\n3 2\n");
    PicImage::PicImage second;
    // Frame 1 is the second page, the 8-bit one that was filled with index 7.
    second.SetFrame(1);
    ASSERT_TRUE(decodePath(second, out, PicImage::FormatTIF));
    EXPECT_EQ(second.GetPixelIndex(1, 1), 7);
}

// Writes a grey and alpha TIFF with libtiff: `bits` per sample, contiguous or
// separate planes, sample s of pixel (x, y) (top row first) = value(x, y, s).
bool writeGreyAlpha(const std::string& path, uint32_t bits, bool separate, uint32_t width, uint32_t height,
                    const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& value) {
    // Uses libtiff directly because tiffcp makes separate planes of 8-bit samples only. A false
    // return means the file could not be created or a line could not be written.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    // Declares the second sample as alpha that has not been multiplied into the grey. The tag has
    // to match the two samples per pixel set below.
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Seven rows then make strips of 3, 3 and 1, so the last strip of a plane is short.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    bool ok = true;
    // A contiguous line interleaves both samples; a separate one holds a single plane, and the
    // plane loop below runs twice instead.
    const uint32_t perLine = separate ? 1 : 2;
    for (uint32_t plane = 0; plane < (separate ? 2u : 1u) && ok; ++plane)
        for (uint32_t y = 0; y < height && ok; ++y) {
            // Rounded up to whole bytes, plus one to spare. Thirteen 1-bit samples give (13 + 7) /
            // 8 + 1 = 3 bytes. The zero fill matters, as the bit loop only sets bits and never
            // clears them.
            std::vector<uint8_t> line((perLine * bits * width + 7) / 8 + 1, 0);
            // Position in the line counted in bits, so one counter serves all sample widths.
            uint64_t at = 0;
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t k = 0; k < perLine; ++k) {
                    const uint32_t v = value(x, y, separate ? plane : k);
                    // Most significant bit first; 16-bit samples in the host (little-endian) order.
                    if (bits == 16) {
                        line[at / 8] = uint8_t(v), line[at / 8 + 1] = uint8_t(v >> 8);
                    } else {
                        // Walks from the sample's top bit down. With 2 bits, v = 2 and at = 2,
                        // only b = 0 finds a set bit and sets 0x80 >> 2 = 0x20.
                        for (uint32_t b = 0; b < bits; ++b)
                            if ((v >> (bits - 1 - b)) & 1) line[(at + b) / 8] |= uint8_t(0x80 >> ((at + b) % 8));
                    }
                    at += bits;
                }
            // A failed line clears ok, which ends both outer loops; the file is still closed
            // below.
            ok = TIFFWriteScanline(tif, line.data(), y, uint16_t(plane)) >= 0;
        }
    TIFFClose(tif);
    return ok;
}

TEST(TifDecode, SeparatePlanesOfEverySampleWidth) {
    // Widths that leave part of a byte at the end of each line.
    for (const uint32_t bits : {1u, 2u, 4u, 8u, 16u}) {
        SCOPED_TRACE(bits);
        // The largest sample value: 1, 3, 15 or 255 for the small widths. At 16 bits it stays at
        // 0x0FFF, below the full range.
        const uint32_t top = bits == 16 ? 0x0FFF : (1u << bits) - 1;
        // Grey and alpha follow different patterns, kept in range by the remainder. With 4 bits,
        // pixel (4, 1) has grey 7 % 16 = 7 and alpha 21 % 16 = 5, so exchanged planes would show.
        auto value = [&](uint32_t x, uint32_t y, uint32_t s) { return s ? (x * 5 + y) % (top + 1) : (x + 3 * y) % (top + 1); };
        ScratchFolder folder;
        const std::string contiguousPath = folder / "contiguous.tif", separatePath = folder / "separate.tif";
        // Both files hold the same samples and differ only in plane layout, so one decode can be
        // checked against the other.
        ASSERT_TRUE(writeGreyAlpha(contiguousPath, bits, false, 13, 7, value));
        ASSERT_TRUE(writeGreyAlpha(separatePath, bits, true, 13, 7, value));
        PicImage::PicImage separate;
        ASSERT_NO_FATAL_FAILURE(expectSameAsContiguous(contiguousPath, separatePath, separate));
        // 16-bit samples are left out because decoding scales them to 8 bits. The writer counts y
        // from the top and the image from the bottom, hence row 6 - y.
        if (bits <= 8) {
            // Small samples are the pixel indices themselves.
            for (uint32_t y = 0; y < 7; ++y)
                for (uint32_t x = 0; x < 13; ++x)
                    ASSERT_EQ(separate.GetPixelIndex(int32_t(x), int32_t(6 - y)), value(x, y, 0)) << x << "," << y;
        }
    }
}

}  // namespace
