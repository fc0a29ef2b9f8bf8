// The GIF encoder's run-length codes: pictures of runs of every shape, written
// with codec option 2, read back by ImageMagick and by our decoder to the
// same pixels, in fewer bytes than uncompressed codes where runs are long.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicMemFile.h"

using namespace ImagingTest;

namespace {

struct RunCase {
    const char* name;
    uint32_t bpp;
    uint32_t width, height;
    // Palette index of pixel n, counted in the writer's order (top row first).
    std::function<uint32_t(uint32_t n)> index;
};

uint32_t noise(uint32_t n) { return (n * 2654435761u) >> 13; }

const RunCase kCases[] = {
    {"uniform 8 bits", 8, 16, 16, [](uint32_t) { return 0u; }},
    // 40000 equal pixels: the table fills and is cleared several times.
    {"large uniform", 8, 200, 200, [](uint32_t) { return 7u; }},
    {"large uniform 1 bit", 1, 257, 190, [](uint32_t) { return 1u; }},
    {"alternating", 8, 33, 9, [](uint32_t n) { return n & 1; }},
    {"noise", 8, 41, 23, [](uint32_t n) { return noise(n) & 255; }},
    {"noise 1 bit", 1, 41, 23, [](uint32_t n) { return noise(n) & 1; }},
    {"noise 4 bits", 4, 37, 19, [](uint32_t n) { return noise(n) & 15; }},
    // Runs of growing length of one colour between single others: the table
    // is reused, cut into repetitions and leftovers.
    {"growing runs", 8, 97, 61,
     [](uint32_t n) {
         uint32_t length = 1, at = 0;
         for (;; ++length) {
             if (n < at + length) return 3u;
             if (n == at + length) return 200u + length % 7;
             at += length + 1;
         }
     }},
    {"runs of two colours", 4, 120, 40, [](uint32_t n) { return (n / (3 + (n / 500) % 40)) % 2 ? 5u : 9u; }},
    {"random runs", 8, 150, 80, [](uint32_t n) { return noise(n / 37) % 3 == 0 ? noise(n) & 3 : noise(n / 37) & 7; }},
    {"stripes 4 bits", 4, 511, 3, [](uint32_t n) { return (n / 60) & 15; }},
};

PicImage::PicImage makePicture(const RunCase& c) {
    PicImage::PicImage image(c.width, c.height, c.bpp, PicImage::FormatGIF);
    const uint32_t colours = image.GetNumColors();
    for (uint32_t i = 0; i < colours; ++i) image.SetPaletteColor(i, uint8_t(i), uint8_t(255 - i), uint8_t(i * 7));
    for (uint32_t n = 0; n < c.width * c.height; ++n)
        image.SetPixelIndex(int32_t(n % c.width), int32_t(c.height - 1 - n / c.width), uint8_t(c.index(n) % colours));
    return image;
}

Bytes encodeGif(PicImage::PicImage& image, uint32_t option) {
    image.SetCodecOption(option);
    return encodeToBytes(image, PicImage::FormatGIF);
}

TEST(GifRunCodes, ReadBackByImageMagickAndOurDecoder) {
    const bool magick = haveProgram("convert");
    for (const RunCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PicImage::PicImage image = makePicture(c);
        Bytes bytes = encodeGif(image, 2);
        ASSERT_FALSE(bytes.empty()) << image.GetLastError();
        PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
        PicImage::PicImage back;
        ASSERT_TRUE(back.Decode(&file, PicImage::FormatGIF)) << back.GetLastError();
        EXPECT_EQ(rgbTopDown(back), rgbTopDown(image));
        if (!magick) continue;
        ScratchFolder folder;
        const std::string path = writeBytes(folder, "runs.gif", bytes);
        EXPECT_EQ(magickRgb(path, "-alpha off rgb"), rgbTopDown(image));
    }
    if (!magick) GTEST_SKIP() << "convert missing (package imagemagick): checked with our decoder only";
}

TEST(GifRunCodes, LongRunsTakeFewerBytesThanUncompressedCodes) {
    for (const RunCase& c : kCases) {
        const std::string name = c.name;
        if (name.find("uniform") == std::string::npos && name != "stripes 4 bits") continue;
        SCOPED_TRACE(name);
        PicImage::PicImage image = makePicture(c);
        // Header, palette and trailer: the file of a one-pixel picture.
        RunCase dot = c;
        dot.width = dot.height = 1;
        PicImage::PicImage one = makePicture(dot);
        const size_t frame = encodeGif(one, 1).size();
        const size_t runs = encodeGif(image, 2).size() - frame, plain = encodeGif(image, 1).size() - frame;
        EXPECT_LT(runs * 8, plain) << runs << " vs " << plain;
    }
}

}  // namespace
