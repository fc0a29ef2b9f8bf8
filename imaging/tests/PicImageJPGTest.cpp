// The JPEG codec: decodes compared byte for byte with djpeg, damaged and
// truncated streams, dimensions-only decodes, resolution rules, CMYK, and
// encode round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicImageJPG.h"
#include "imaging/codecs/PicMemFile.h"
#include "testsupport/JpegMaker.h"

using namespace ImagingTest;

namespace {

// The image's rows top to bottom in PNM order (RGB or grey).
Bytes topDownPixels(const PicImage::PicImage& image) {
    Bytes out;
    // 24 bits give 3 channels and 8 bits give 1, the two depths these tests expect from the JPEG
    // decoder.
    const uint32_t channels = image.GetBpp() / 8;
    for (int32_t y = int32_t(image.GetHeight()) - 1; y >= 0; --y) {
        const uint8_t* row = image.GetRow(y);
        for (uint32_t x = 0; x < image.GetWidth(); ++x) {
            if (channels == 3) {
                // Pixels are stored blue, green, red, so they are read backwards to get RGB.
                out.push_back(row[3 * x + 2]);
                out.push_back(row[3 * x + 1]);
                out.push_back(row[3 * x]);
            } else {
                // This is the palette index, not a colour. It equals the grey level only if the
                // palette is the plain ramp from 0 to 255.
                out.push_back(row[x]);
            }
        }
    }
    return out;
}

// No format is named here, unlike in the calls that pass 3, so the choice of codec is left to
// DecodeMemory.
bool decodeJpg(PicImage::PicImage& image, const Bytes& bytes) {
    return image.DecodeMemory(bytes.data(), uint32_t(bytes.size()));
}

// The parameter is the denominator of the scale: 8 means a picture at 1/8 of its width and height.
class JpegOracleTest : public testing::TestWithParam<int> {};

// Every sample JPEG, through the try-every-codec chain from a file, at the
// scale of the parameter, equals djpeg's output.
TEST_P(JpegOracleTest, DecodeEqualsDjpeg) {
    if (!haveProgram("djpeg")) GTEST_SKIP() << "djpeg missing (package libjpeg-turbo-progs)";
    const std::vector<std::string> files = sampleJpegs();
    if (files.empty()) GTEST_SKIP() << "no sample JPEGs in " << corpusDir() << " or " << forensicsDir();
    const int scale = GetParam();
    int compared = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        int status = 0;
        const Bytes output = runCommand("djpeg -ppm -scale 1/" + std::to_string(scale) + " " + quote(path) +
                                            " 2>/dev/null",
                                        &status);
        Pnm expected;
        // Whether the output parses as a PNM is taken as djpeg's verdict on the file. Its warnings
        // go to /dev/null, so a damaged sample that still yields a picture counts as decoded.
        const bool oracleDecoded = parsePnm(output, expected);

        FILE* stream = std::fopen(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        PicImage::PicImage image;
        // The scale has to be set before decoding, since it decides the size of the image that is
        // created.
        image.SetJpegScale(uint8_t(scale));
        const bool decoded = image.DecodeFile(stream, 0);
        // Closed before the first ASSERT on the result, because a failing ASSERT returns at once
        // and would leak the stream.
        std::fclose(stream);

        // Both sides must agree on failure as well. A file that both refuse passes here but is not
        // counted as compared.
        ASSERT_EQ(decoded, oracleDecoded) << image.GetLastError();
        if (!decoded) continue;
        EXPECT_EQ(image.GetType(), 3u);
        ASSERT_EQ(image.GetWidth(), expected.width);
        ASSERT_EQ(image.GetHeight(), expected.height);
        // A grey JPEG becomes an 8-bit image, anything else 24 bits. The grey check that follows
        // matters because topDownPixels returns bare indices for 8-bit images.
        ASSERT_EQ(image.GetBpp(), expected.channels == 1 ? 8u : 24u);
        if (expected.channels == 1) { EXPECT_TRUE(image.IsGreyScale()); }
        EXPECT_TRUE(topDownPixels(image) == expected.pixels);
        ++compared;
    }
    // Without this the test would pass when both decoders refused all the samples.
    EXPECT_GT(compared, 0);
    std::printf("compared %d of %zu JPEGs with djpeg at 1/%d\n", compared, files.size(), scale);
}

// The generated names, such as Scale1to4, replace the default numbering; gtest allows only
// letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Scales, JpegOracleTest, testing::Values(1, 2, 4, 8),
                         [](const testing::TestParamInfo<int>& info) { return "Scale1to" + std::to_string(info.param); });

// Made pictures cover what the samples may lack: progressive, restart
// intervals, grey, odd sizes.
TEST(PicImageJPGTest, MadeJpegsEqualDjpeg) {
    if (!haveProgram("djpeg")) GTEST_SKIP() << "djpeg missing (package libjpeg-turbo-progs)";
    ScratchFolder folder;
    struct Case {
        uint32_t width, height;
        int components;
        bool progressive;
        int restart;
    } cases[] = {{64, 48, 3, false, 0}, {33, 17, 3, true, 0}, {40, 31, 1, false, 2}, {129, 65, 3, false, 3},
                 {15, 9, 1, true, 0}};
    for (const Case& c : cases) {
        TestSupport::JpegOptions options;
        options.width = c.width;
        options.height = c.height;
        options.components = c.components;
        options.progressive = c.progressive;
        options.restartInterval = c.restart;
        const Bytes jpeg = TestSupport::makeJpeg(options);
        const std::string path = writeBytes(folder, "made.jpg", jpeg);
        // Scaled sizes round up: 33 x 17 becomes 17 x 9 at 1/2 and 5 x 3 at 1/8. The size checks
        // below catch a decoder that rounds down.
        for (int scale : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " scale 1/" + std::to_string(scale));
            Pnm expected;
            ASSERT_TRUE(parsePnm(runCommand("djpeg -ppm -scale 1/" + std::to_string(scale) + " " + quote(path)), expected));
            PicImage::PicImage image;
            image.SetJpegScale(uint8_t(scale));
            ASSERT_TRUE(decodeJpg(image, jpeg)) << image.GetLastError();
            ASSERT_EQ(image.GetWidth(), expected.width);
            ASSERT_EQ(image.GetHeight(), expected.height);
            EXPECT_TRUE(topDownPixels(image) == expected.pixels);
        }
    }
}

TEST(PicImageJPGTest, NotAJpegGivesLibjpegsMessage) {
    // The message quotes the first two bytes, and 'P' is 0x50.
    const Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13};
    PicImage::PicImage image;
    EXPECT_FALSE(decodeJpg(image, png));
    EXPECT_STREQ(image.GetLastError(), "Not a JPEG file: starts with 0x89 0x50");
    EXPECT_FALSE(image.IsValid());
}

TEST(PicImageJPGTest, EmptyStreamGivesEmptyInputFile) {
    PicImage::PicMemFile file;
    file.OpenBuffer();
    // The codec is called directly, so the message comes from it and not from a search through
    // several formats.
    PicImage::PicImageJPG codec;
    EXPECT_FALSE(codec.Decode(&file));
    EXPECT_STREQ(codec.GetLastError(), "Empty input file");
}

TEST(PicImageJPGTest, TruncatedStreamDecodesAsDjpegDoes) {
    if (!haveProgram("djpeg")) GTEST_SKIP() << "djpeg missing (package libjpeg-turbo-progs)";
    ScratchFolder folder;
    TestSupport::JpegOptions options;
    options.width = 96;
    options.height = 80;
    for (bool progressive : {false, true}) {
        options.progressive = progressive;
        const Bytes jpeg = TestSupport::makeJpeg(options);
        // The cuts fall at half, at three quarters and two bytes before the end, which is the
        // length of the end marker. libjpeg treats a premature end as a warning and fills in what
        // is missing, so all three must still decode, to the same pixels as djpeg's.
        for (size_t keep : {jpeg.size() / 2, jpeg.size() * 3 / 4, jpeg.size() - 2}) {
            SCOPED_TRACE(std::to_string(keep) + (progressive ? " progressive" : " baseline"));
            const Bytes cut(jpeg.begin(), jpeg.begin() + long(keep));
            const std::string path = writeBytes(folder, "cut.jpg", cut);
            Pnm expected;
            ASSERT_TRUE(parsePnm(runCommand("djpeg -ppm " + quote(path) + " 2>/dev/null"), expected));
            PicImage::PicImage image;
            ASSERT_TRUE(decodeJpg(image, cut)) << image.GetLastError();
            EXPECT_TRUE(topDownPixels(image) == expected.pixels);
        }
    }
}

// Cuts everywhere in the headers and flipped bytes everywhere: a result or
// the codec's error, never a crash or a half-made image.
TEST(PicImageJPGTest, DamagedStreamsFailCleanly) {
    TestSupport::JpegOptions options;
    options.width = 40;
    options.height = 24;
    // The model text adds Exif data to the headers, so that cuts and flips can land inside it too.
    options.exifModel = "Damaged Camera";
    const Bytes jpeg = TestSupport::makeJpeg(options);
    // Starts with an empty file and grows by 3 bytes up to 699, or to the end of a shorter stream.
    for (size_t keep = 0; keep < 700 && keep < jpeg.size(); keep += 3) {
        const Bytes cut(jpeg.begin(), jpeg.begin() + long(keep));
        PicImage::PicImage image;
        PicImage::PicMemFile file(const_cast<uint8_t*>(cut.data()), int32_t(cut.size()));
        if (!image.Decode(&file, 3)) EXPECT_STRNE(image.GetLastError(), "") << keep;
        else EXPECT_TRUE(image.IsValid());
    }
    for (size_t at = 0; at < jpeg.size(); at += 5) {
        Bytes damaged = jpeg;
        // XOR with 0xA5 flips four bits, so the byte is certain to change: a marker's 0xFF becomes
        // 0x5A. Each round starts from a fresh copy and therefore holds one damaged byte.
        damaged[at] ^= 0xA5;
        PicImage::PicImage image;
        // Success is allowed, since a flipped byte in the compressed data or in a comment may
        // still leave a picture. Only a failure has conditions: a message, and no image left
        // behind.
        if (!decodeJpg(image, damaged)) {
            EXPECT_STRNE(image.GetLastError(), "") << at;
            EXPECT_FALSE(image.IsValid());
        }
    }
}

TEST(PicImageJPGTest, DimensionsOnlyWithScale) {
    TestSupport::JpegOptions options;
    options.width = 63;
    options.height = 47;
    const Bytes jpeg = TestSupport::makeJpeg(options);
    PicImage::PicImage image;
    // In this mode Decode succeeds with the size and type filled in but without pixels, which is
    // why IsValid stays false below.
    image.SetHeaderOnly();
    image.SetJpegScale(2);
    ASSERT_TRUE(decodeJpg(image, jpeg)) << image.GetLastError();
    // The scale applies to the reported size too, rounded up: 63 / 2 gives 32 and 47 / 2 gives 24.
    EXPECT_EQ(image.GetWidth(), 32u);
    EXPECT_EQ(image.GetHeight(), 24u);
    EXPECT_EQ(image.GetType(), 3u);
    EXPECT_FALSE(image.IsValid());

    PicImage::PicImage check;
    EXPECT_TRUE(check.CheckFormat(jpeg.data(), uint32_t(jpeg.size()), 3));
    EXPECT_FALSE(check.CheckFormat(jpeg.data(), uint32_t(jpeg.size()), 4));
}

// A frame header claiming 65500 x 65500 (libjpeg's largest): refused before any pixel memory,
// with the image object's own text.
TEST(PicImageJPGTest, HugeFrameIsRefusedByTheImageObject) {
    Bytes jpeg = TestSupport::makeJpeg({});
    // The search for the baseline frame marker FF C0 starts behind the two-byte start marker. The
    // bound of sof + 9 keeps the size fields, which end at sof + 8, inside the stream.
    size_t sof = 2;
    while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
    ASSERT_LT(sof + 9, jpeg.size());
    // After the marker come a two-byte length and a one-byte precision, so the height is at sof +
    // 5 and the width at sof + 7, high byte first. 0xFFDC is 65500.
    for (size_t i : {sof + 5, sof + 7}) jpeg[i] = 0xFF, jpeg[i + 1] = 0xDC;
    PicImage::PicImage image;
    EXPECT_FALSE(decodeJpg(image, jpeg));
    // Even at one byte per pixel the picture would need 4,290,250,000 bytes.
    EXPECT_STREQ(image.GetLastError(), "PICIMAGE_MAX_MEMORY exceeded");
    // The same object is used again after its failure. Without pixels to allocate, the huge size
    // is reported and not refused.
    image.SetHeaderOnly();
    ASSERT_TRUE(decodeJpg(image, jpeg));
    EXPECT_EQ(image.GetWidth(), 65500u);
}

TEST(PicImageJPGTest, CancelStopsTheDecode) {
    const Bytes jpeg = TestSupport::makeJpeg({});
    PicImage::PicImage image;
    // The escape flag is set before the decode begins, so the codec finds the request at its first
    // check and must return without an image.
    image.SetEscape(1);
    EXPECT_FALSE(decodeJpg(image, jpeg));
    EXPECT_FALSE(image.IsValid());
}

// The JFIF density fields of a made stream (APP0 right after SOI).
Bytes withDensity(uint8_t unit, uint16_t x, uint16_t y) {
    Bytes jpeg = TestSupport::makeJpeg({});
    // The start marker takes bytes 0 and 1, then come the APP0 marker, its length, the five bytes
    // of "JFIF" with its zero, and a two-byte version. That puts the unit at 13 and the densities
    // at 14 and 16, high byte first.
    jpeg[13] = unit;
    jpeg[14] = uint8_t(x >> 8), jpeg[15] = uint8_t(x);
    jpeg[16] = uint8_t(y >> 8), jpeg[17] = uint8_t(y);
    return jpeg;
}

TEST(PicImageJPGTest, ResolutionFromJfifDensity) {
    struct Case {
        uint8_t unit;
        uint16_t x, y;
        int32_t xDpi, yDpi;
    } cases[] = {{2, 72, 72, 183, 183}, {0, 1, 2, 96, 192}, {1, 300, 150, 300, 150}, {1, 0, 0, 96, 96}};
    for (const Case& c : cases) {
        PicImage::PicImage image;
        ASSERT_TRUE(decodeJpg(image, withDensity(c.unit, c.x, c.y)));
        EXPECT_EQ(image.GetXDpi(), c.xDpi) << int(c.unit);
        EXPECT_EQ(image.GetYDpi(), c.yDpi) << int(c.unit);
    }
}

// An Exif APP1 payload whose IFD0 holds XResolution and YResolution (unsigned
// rationals stored after the IFD) and ResolutionUnit.
Bytes exifResolution(uint32_t numerator, uint32_t denominator, uint16_t unit) {
    // "II" announces little-endian numbers, which is why u16 and u32 push the low byte first. The
    // 8 is the offset of the IFD, counted from "II" and not from the start of the payload.
    Bytes p = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint32_t v) { p.push_back(uint8_t(v)); p.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    // Offset of the first rational: 8 bytes of header, 2 for the entry count, three entries of 12
    // and 4 for the next-IFD offset make 50. The second rational follows at 58. Adding an entry
    // changes the 3 here and in the count below.
    const uint32_t values = 8 + 2 + 3 * 12 + 4;
    u16(3);
    u16(0x011A), u16(5), u32(1), u32(values);
    u16(0x011B), u16(5), u32(1), u32(values + 8);
    // A short fits into the entry's four-byte value field, so the unit is stored there and not
    // behind an offset.
    u16(0x0128), u16(3), u32(1), u32(unit);
    u32(0);
    for (int i = 0; i < 2; ++i) u32(numerator), u32(denominator);
    return p;
}

TEST(PicImageJPGTest, HugeExifResolutionIsClamped) {
    struct Case {
        uint32_t numerator, denominator;
        uint16_t unit;
        int32_t dpi;
    } cases[] = {{300, 1, 2, 300},         {0x7FFFFFFFu, 1, 2, INT32_MAX}, {2000000000u, 1, 3, INT32_MAX},
                 {0xFFFFFFFFu, 1, 2, INT32_MAX}, {0xFFFFFFFFu, 2, 2, INT32_MAX}};
    for (const Case& c : cases) {
        TestSupport::JpegOptions options;
        // Without a JFIF header the Exif values are the only resolution in the stream.
        options.jfif = false;
        const Bytes payload = exifResolution(c.numerator, c.denominator, c.unit);
        // Built from iterators because the payload contains zero bytes, at which a C string would
        // end.
        options.markers.push_back({0xE1, std::string(payload.begin(), payload.end())});
        PicImage::PicImage image;
        ASSERT_TRUE(decodeJpg(image, TestSupport::makeJpeg(options)));
        EXPECT_EQ(image.GetXDpi(), c.dpi) << c.numerator << "/" << c.denominator << " unit " << c.unit;
        EXPECT_EQ(image.GetYDpi(), c.dpi) << c.numerator << "/" << c.denominator << " unit " << c.unit;
    }
}

// A CMYK stream (Adobe marker, inverted inks as libjpeg writes them).
Bytes makeCmykJpeg(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output with malloc and the caller owns it, hence the free at the
    // end.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 8;
    cinfo.input_components = 4;
    // Must be set before jpeg_set_defaults, which derives the colour space of the file from it.
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row;
    for (int i = 0; i < 16; ++i) row.insert(row.end(), {c, m, y, k});
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
    // The buffer and its size are final only after this call, so the copy is made later.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

TEST(PicImageJPGTest, CmykDecodesTo24Bits) {
    PicImage::PicImage white;
    ASSERT_TRUE(decodeJpg(white, makeCmykJpeg(255, 255, 255, 255))) << white.GetLastError();
    EXPECT_EQ(white.GetBpp(), 24u);
    EXPECT_EQ(white.GetPixelColor(3, 3), (PicImage::RGBQuad{255, 255, 255, 0}));
    PicImage::PicImage dark;
    // Inverted inks multiply directly: red is 255 * 128 / 255 = 128 and green is 128 * 128 / 255 =
    // 64. The margin of 2 allows for JPEG loss.
    ASSERT_TRUE(decodeJpg(dark, makeCmykJpeg(255, 128, 255, 128)));
    const PicImage::RGBQuad pixel = dark.GetPixelColor(3, 3);
    EXPECT_NEAR(pixel.red, 128, 2);
    EXPECT_NEAR(pixel.green, 64, 2);
    EXPECT_NEAR(pixel.blue, 128, 2);
}

// Both images need the same size and depth, because pb is indexed by the length of pa, and an
// empty image would divide by zero.
double meanDifference(const PicImage::PicImage& a, const PicImage::PicImage& b) {
    const Bytes pa = topDownPixels(a), pb = topDownPixels(b);
    double sum = 0;
    for (size_t i = 0; i < pa.size(); ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
    return sum / double(pa.size());
}

// Quality 90 keeps a smooth picture within a mean of 3 levels per sample.
TEST(PicImageJPGTest, EncodeRoundTripWithinTolerance) {
    for (uint32_t bpp : {24u, 8u}) {
        SCOPED_TRACE(bpp);
        PicImage::PicImage source(70, 45, bpp);
        // The encoder takes 8-bit images only with a grey palette.
        if (bpp == 8) source.SetGreyPalette();
        // The largest values are 207, 220 and 226, so nothing wraps at 256 and the picture stays
        // smooth, as the limit on the mean requires.
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 70; ++x)
                source.SetPixelColor(x, y, PicImage::RGBQuad{uint8_t(3 * x), uint8_t(5 * y), uint8_t(2 * (x + y)), 0});
        source.SetXDpi(240);
        uint8_t* buffer = nullptr;
        int32_t size = 0;
        ASSERT_TRUE(source.EncodeToMemory(buffer, size, 3)) << source.GetLastError();
        const Bytes jpeg(buffer, buffer + size);
        // The caller owns the buffer from EncodeToMemory and releases it with free.
        std::free(buffer);
        PicImage::PicImage back;
        ASSERT_TRUE(decodeJpg(back, jpeg)) << back.GetLastError();
        EXPECT_EQ(back.GetBpp(), bpp);
        EXPECT_EQ(back.GetWidth(), 70u);
        EXPECT_EQ(back.GetXDpi(), 240);
        EXPECT_LT(meanDifference(source, back), 3.0);
    }
}

TEST(PicImageJPGTest, EncodeRefusesWhatJpegCannotHold) {
    PicImage::PicImage empty;
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    EXPECT_FALSE(empty.EncodeToMemory(buffer, size, 3));
    EXPECT_STREQ(empty.GetLastError(), "null image!!!");
    PicImage::PicImage paletted(4, 4, 8);
    // One red entry is enough to make the palette something other than grey.
    paletted.SetPaletteColor(0, 255, 0, 0);
    EXPECT_FALSE(paletted.EncodeToMemory(buffer, size, 3));
    EXPECT_STREQ(paletted.GetLastError(), "JPEG can save only RGB or GreyScale images");
    EXPECT_EQ(buffer, nullptr);
}

// A file that takes no bytes: libjpeg's write error, not a success.
TEST(PicImageJPGTest, FullDiskFailsTheEncode) {
    // Linux refuses writes to this device as if the disk were full. Output may wait in the stdio
    // buffer, yet Encode has to report the failure itself, before fclose.
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "/dev/full missing";
    PicImage::PicImage image(300, 300, 24);
    image.Clear(128);
    EXPECT_FALSE(image.Encode(full, 3));
    EXPECT_STREQ(image.GetLastError(), "Output file write error --- out of disk space?");
    std::fclose(full);
}

}  // namespace
