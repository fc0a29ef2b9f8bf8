// Tiny files that claim huge pictures: the codecs refuse pictures above the
// pixel limit before they allocate, decoders whose data cannot fill the
// claimed picture fail before drawing it, and the loader keeps a thumbnail
// within its budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "ImagingTestSupport.h"
#include "imaging/ImageLoader.h"
#include "imaging/PixelBuffer.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicMemFile.h"

using Image::ImageLoader;
using Image::PixelBuffer;
using namespace ImagingTest;

namespace {

constexpr uint32_t kTypeBMP = 1, kTypeGIF = 15;

void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
void put32(Bytes& b, uint32_t v) { put16(b, v), put16(b, v >> 16); }

// A GIF whose screen and only frame are width x height, two colours, with
// `dataBytes` bytes of LZW data (clear codes and zeros) in sub-blocks.
Bytes hugeGif(uint32_t width, uint32_t height, uint32_t dataBytes) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    put16(b, width), put16(b, height);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0});
    put16(b, width), put16(b, height);
    b.insert(b.end(), {0, 2});
    while (dataBytes > 0) {
        const uint32_t n = std::min<uint32_t>(dataBytes, 255);
        b.push_back(uint8_t(n));
        for (uint32_t i = 0; i < n; ++i) b.push_back(i % 3 == 0 ? 0x04 : 0x00);
        dataBytes -= n;
    }
    b.insert(b.end(), {0, 0x3B});
    return b;
}

// A bottom-up BMP header of width x height with its palette; the pixel data
// is the caller's.
Bytes bmpHeader(uint32_t width, uint32_t height, uint16_t bits, uint32_t compression) {
    const uint32_t colours = 1u << bits;
    Bytes b = {'B', 'M'};
    put32(b, 0), put32(b, 0), put32(b, 14 + 40 + 4 * colours);
    put32(b, 40), put32(b, width), put32(b, height);
    put16(b, 1), put16(b, bits);
    put32(b, compression), put32(b, 0), put32(b, 2835), put32(b, 2835), put32(b, 0), put32(b, 0);
    for (uint32_t i = 0; i < colours; ++i) put32(b, i * 0x010101u * (255 / (colours - 1)));
    return b;
}

// An RLE8 BMP: a short run of pixels, then the end of the picture.
Bytes rleBmp(uint32_t width, uint32_t height) {
    Bytes b = bmpHeader(width, height, 8, 1);
    for (int i = 0; i < 25; ++i) b.insert(b.end(), {200, uint8_t(i)});
    b.insert(b.end(), {0, 1});
    return b;
}

// An uncompressed 1-bit BMP with `rows` rows of data present.
Bytes bitBmp(uint32_t width, uint32_t height, uint32_t rows) {
    Bytes b = bmpHeader(width, height, 1, 0);
    b.resize(b.size() + size_t((width + 31) / 32 * 4) * rows, 0x5A);
    return b;
}

bool decodeWithBudget(PicImage::PicImage& image, Bytes& bytes, uint32_t format) {
    PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
    return image.Decode(&file, format);
}

struct HugeCase {
    const char* what;
    Bytes bytes;
    uint32_t format, type;
};

std::vector<HugeCase> hugeCases() {
    return {
        {"GIF 16383 x 16383 in 797 bytes", hugeGif(16383, 16383, 760), PicImage::FormatGIF, kTypeGIF},
        {"1-bit GIF 30000 x 20000 in 35 bytes", hugeGif(30000, 20000, 2), PicImage::FormatGIF, kTypeGIF},
        {"RLE BMP 16000 x 16000", rleBmp(16000, 16000), PicImage::FormatBMP, kTypeBMP},
        {"1-bit BMP 16000 x 16000", bitBmp(16000, 16000, 2), PicImage::FormatBMP, kTypeBMP},
    };
}

// The library's own encoding of a width x height picture of the given depth.
Bytes encoded(uint32_t format, uint32_t bpp, uint32_t width, uint32_t height) {
    PicImage::PicImage image(width, height, bpp);
    if (bpp == 8) image.SetGreyPalette();
    image.Clear(0x40);
    PicImage::PicMemFile file;
    file.OpenBuffer();
    if (!image.Encode(&file, format)) return {};
    const uint8_t* data = file.Buffer(false);
    return Bytes(data, data + file.Size());
}

// The library's WBMP of width x height, cut to `dataBytes` bytes of rows.
Bytes wbmp(uint32_t width, uint32_t height, size_t dataBytes) {
    Bytes b = encoded(PicImage::FormatWBMP, 1, width, height);
    b.resize(b.size() - size_t(width + 7) / 8 * height + dataBytes);
    return b;
}

// An uncompressed 32-bit BMP.
Bytes bmp32(uint32_t width, uint32_t height) {
    Bytes b = {'B', 'M'};
    put32(b, 0), put32(b, 0), put32(b, 54);
    put32(b, 40), put32(b, width), put32(b, height);
    put16(b, 1), put16(b, 32);
    put32(b, 0), put32(b, 0), put32(b, 2835), put32(b, 2835), put32(b, 0), put32(b, 0);
    b.resize(b.size() + size_t(4) * width * height, 0x30);
    return b;
}

}  // namespace

// Decoders that hold a whole-picture buffer beside the picture (colour TIFF
// through its 32-bit raster, 32-bit BMP) count it against the limit.
TEST(DecodeBudget, WorkingBuffersCountAgainstTheLimit) {
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t format;
        bool counted;
    } cases[] = {
        {"colour TIFF", encoded(PicImage::FormatTIF, 24, 100, 100), PicImage::FormatTIF, true},
        {"grey TIFF", encoded(PicImage::FormatTIF, 8, 100, 100), PicImage::FormatTIF, false},
        {"32-bit BMP", bmp32(100, 100), PicImage::FormatBMP, true},
        {"24-bit BMP", encoded(PicImage::FormatBMP, 24, 100, 100), PicImage::FormatBMP, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        PicImage::PicImage image;
        image.SetPixelLimit(15000);
        EXPECT_EQ(decodeWithBudget(image, c.bytes, c.format), !c.counted) << image.GetLastError();
        if (c.counted) { EXPECT_STREQ(image.GetLastError(), "picture larger than the pixel limit"); }
        image.SetPixelLimit(20000);
        EXPECT_TRUE(decodeWithBudget(image, c.bytes, c.format)) << image.GetLastError();
    }
}

TEST(DecodeBudget, PicturesAboveThePixelLimitAreRefusedBeforeAllocation) {
    for (HugeCase& c : hugeCases()) {
        SCOPED_TRACE(c.what);
        PicImage::PicImage image;
        image.SetPixelLimit(ImageLoader::kMaxDecodedPixels);
        EXPECT_FALSE(decodeWithBudget(image, c.bytes, c.format));
        EXPECT_STREQ(image.GetLastError(), "picture larger than the pixel limit");
        EXPECT_FALSE(image.IsValid());
    }
    // The limit travels with the settings into the chain's codecs.
    Bytes gif = hugeGif(9000, 9000, 40000);
    PicImage::PicImage chained;
    chained.SetPixelLimit(1000);
    EXPECT_FALSE(decodeWithBudget(chained, gif, PicImage::FormatUnknown));
    // GIF counts its screen-sized working pictures twice.
    Bytes small = hugeGif(30, 20, 4);
    PicImage::PicImage fits;
    fits.SetPixelLimit(1200);
    EXPECT_TRUE(decodeWithBudget(fits, small, PicImage::FormatGIF)) << fits.GetLastError();
    fits.SetPixelLimit(1199);
    EXPECT_FALSE(decodeWithBudget(fits, small, PicImage::FormatGIF));
}

TEST(DecodeBudget, DataThatCannotFillThePictureFailsBeforeDrawing) {
    // No pixel limit: the GIF's few bytes cannot make its millions of pixels.
    for (const auto& [width, height, data] : {std::tuple{16383u, 16383u, 760u}, std::tuple{30000u, 20000u, 2u},
                                              std::tuple{4000u, 4000u, 200u}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Bytes gif = hugeGif(width, height, data);
        PicImage::PicImage image;
        EXPECT_FALSE(decodeWithBudget(image, gif, PicImage::FormatGIF));
        EXPECT_STREQ(image.GetLastError(), "GIF data too short for its picture");
    }
    // WBMP rows are stored as they are: 30 bytes cannot hold 3302 x 9728.
    for (const auto& [data, good] : {std::pair{size_t(24), false}, std::pair{size_t(413 * 100 / 2 - 1), false},
                                      std::pair{size_t(413 * 100 / 2), true}, std::pair{size_t(413 * 100), true}}) {
        SCOPED_TRACE(data);
        Bytes bytes = data == 24 ? wbmp(3302, 9728, 24) : wbmp(3302, 100, data);
        PicImage::PicImage image;
        EXPECT_EQ(decodeWithBudget(image, bytes, PicImage::FormatWBMP), good) << image.GetLastError();
        if (!good) { EXPECT_STREQ(image.GetLastError(), "WBMP data too short for its picture"); }
    }

    // A cut GIF that could still fill a good part of its picture keeps it.
    Bytes cut = hugeGif(400, 300, 120);
    PicImage::PicImage partial;
    EXPECT_TRUE(decodeWithBudget(partial, cut, PicImage::FormatGIF)) << partial.GetLastError();

    // PCX: run-length data of 8000 x 8000 bytes in 200 bytes is refused
    // before the picture is made (the pixel limit would refuse it after).
    Bytes pcx(128, 0);
    pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 1;
    pcx[8] = uint8_t(7999 & 255), pcx[9] = uint8_t(7999 >> 8), pcx[10] = pcx[8], pcx[11] = pcx[9];
    pcx[66] = uint8_t(8000 & 255), pcx[67] = uint8_t(8000 >> 8);
    for (int i = 0; i < 100; ++i) pcx.insert(pcx.end(), {0xFF, 0x80});
    PicImage::PicImage image;
    image.SetPixelLimit(1000);
    EXPECT_FALSE(decodeWithBudget(image, pcx, PicImage::FormatPCX));
    EXPECT_STREQ(image.GetLastError(), "corrupted PCX");
}

TEST(DecodeBudget, LoaderRefusesThumbnailsAboveItsBudget) {
    ScratchFolder folder;
    std::vector<HugeCase> cases = hugeCases();
    // Just above the loader's pixel count.
    cases.push_back({"1-bit BMP 6000 x 6000", bitBmp(6000, 6000, 6000), PicImage::FormatBMP, kTypeBMP});
    // Below the pixel limit, but not in its 30 bytes.
    cases.push_back({"WBMP 3302 x 9728 in 30 bytes", wbmp(3302, 9728, 24), PicImage::FormatWBMP, kTypeBMP});
    for (HugeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeBytes(folder, "find", c.bytes);
        ImageLoader loader("/nonexistent/Pixmorn");
        loader.setTargetBox(160, 120);
        PixelBuffer buffer;
        EXPECT_EQ(loader.loadImage(c.type, path, buffer, ImageLoader::kModeThumbnail), Failed);
        EXPECT_FALSE(buffer.hasPixels());
    }
    const std::string path = writeBytes(folder, "fits", bitBmp(640, 480, 480));
    ImageLoader loader("/nonexistent/Pixmorn");
    PixelBuffer buffer;
    ASSERT_EQ(loader.loadImage(kTypeBMP, path, buffer, ImageLoader::kModeThumbnail), Success);
    EXPECT_EQ(buffer.getWidth(), 640u);
}

// Palette pictures reach the loader's 32-bit copy as their palette colours,
// row by row, for every depth.
TEST(DecodeBudget, LoaderCopiesPalettePicturesAsTheirColours) {
    ScratchFolder folder;
    for (uint32_t bpp : {1u, 4u, 8u}) {
        SCOPED_TRACE(bpp);
        const uint32_t width = 37, height = 11, colours = 1u << bpp;
        PicImage::PicImage source(width, height, bpp);
        for (uint32_t i = 0; i < colours; ++i)
            source.SetPaletteColor(i, uint8_t(i * 7 + 1), uint8_t(255 - i), uint8_t(i * 13 % 256));
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) source.SetPixelIndex(int32_t(x), int32_t(y), uint8_t((x * 3 + y) % colours));
        PicImage::PicMemFile file;
        file.OpenBuffer();
        ASSERT_TRUE(source.Encode(&file, PicImage::FormatBMP));
        const uint8_t* data = file.Buffer(false);
        const std::string path = writeBytes(folder, "palette" + std::to_string(bpp), Bytes(data, data + file.Size()));

        ImageLoader loader("/nonexistent/Pixmorn");
        PixelBuffer buffer;
        ASSERT_EQ(loader.loadImage(kTypeBMP, path, buffer, ImageLoader::kModePreview), Success);
        ASSERT_EQ(buffer.getWidth(), width);
        ASSERT_EQ(buffer.getHeight(), height);
        int wrong = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const PicImage::RGBQuad want = source.GetPixelColor(int32_t(x), int32_t(y), false);
                const uint8_t* got = buffer.getRow(y) + 4 * x;
                wrong += got[0] != want.blue || got[1] != want.green || got[2] != want.red;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A thumbnail of a large picture is copied sampled, within its pixel budget
// and with the picture's proportions; a preview keeps every pixel.
TEST(DecodeBudget, LargeThumbnailsAreSampledToTheirPixelBudget) {
    ScratchFolder folder;
    const std::string path = writeBytes(folder, "large", wbmp(3302, 9728, size_t(3302 + 7) / 8 * 9728));
    ImageLoader loader("/nonexistent/Pixmorn");
    loader.setTargetBox(160, 120);
    PixelBuffer thumbnail;
    ASSERT_EQ(loader.loadImage(kTypeBMP, path, thumbnail, ImageLoader::kModeThumbnail), Success);
    EXPECT_LE(uint64_t(thumbnail.getWidth()) * thumbnail.getHeight(), ImageLoader::kMaxThumbnailPixels);
    EXPECT_EQ(thumbnail.getWidth(), 3302u / 3 + 1);
    EXPECT_EQ(thumbnail.getHeight(), 9728u / 3 + 1);
    PixelBuffer preview;
    ASSERT_EQ(loader.loadImage(kTypeBMP, path, preview, ImageLoader::kModePreview), Success);
    EXPECT_EQ(preview.getWidth(), 3302u);
    EXPECT_EQ(preview.getHeight(), 9728u);
    // Sampled pixels are the picture's own.
    for (uint32_t y : {0u, 100u, thumbnail.getHeight() - 1})
        for (uint32_t x : {0u, 7u, thumbnail.getWidth() - 1})
            EXPECT_EQ(std::memcmp(thumbnail.getRow(y) + 4 * x, preview.getRow(3 * y) + 12 * x, 4), 0) << x << "," << y;
}
