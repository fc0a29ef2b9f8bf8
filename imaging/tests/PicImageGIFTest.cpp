// The GIF codec: GIFs made by ImageMagick decode to the same pixels as
// ImageMagick reads (frame 0, and later frames composed); damaged data;
// the encoder's three code generators read back by ImageMagick.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicIOFile.h"
#include "imaging/codecs/PicImageGIF.h"
#include "imaging/codecs/PicMemFile.h"

using namespace ImagingTest;

namespace {

// Many colours in a fixed pattern (the seed makes the plasma repeatable).
const std::string kGifSource = "-seed 7 -size 29x17 plasma:fractal";

// The memory file is laid over the caller's bytes, so callers pass a named buffer rather than a
// temporary. The result is only success or failure; any message is left in the image.
bool decodeGif(PicImage::PicImage& image, Bytes& bytes) {
    PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
    return image.Decode(&file, PicImage::FormatGIF);
}

// The options go into the convert command that makes the picture, and bpp is the depth the decoder
// must choose: 1 for 2 colours, 4 for 16, and 8 from 32 colours on. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct GifOracleCase {
    const char* name;
    const char* options;
    uint32_t bpp;
};

const GifOracleCase kGifOracleCases[] = {
    {"twoColours", "-colors 2", 1},
    {"sixteenColours", "-colors 16", 4},
    {"thirtyTwoColours", "-colors 32", 8},
    {"manyColours", "-colors 256", 8},
    {"interlaced", "-colors 64 -interlace GIF", 8},
    {"transparent", "-colors 30 -fill none -draw 'rectangle 3,3 9,9'", 8},
};

class GifOracleTest : public testing::TestWithParam<GifOracleCase> {};

// No format is named in the call to decodePath, so GetType also shows that the data was recognised
// as GIF. Both sides are compared as plain RGB; with alpha off, the transparent case is judged by
// the stored colours.
TEST_P(GifOracleTest, FrameZeroDecodesLikeImageMagick) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    ScratchFolder folder;
    const std::string path = folder / "picture.gif";
    ASSERT_TRUE(makeFixture("convert " + kGifSource + " " + GetParam().options + " " + quote(path)));
    PicImage::PicImage image;
    ASSERT_TRUE(decodePath(image, path, 0)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), PicImage::FormatGIF);
    EXPECT_EQ(image.GetBpp(), GetParam().bpp);
    EXPECT_EQ(image.GetFrameCount(), 1);
    EXPECT_EQ(rgbTopDown(image), magickRgb(path, "-alpha off rgb"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GifOracleTest, testing::ValuesIn(kGifOracleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames that share the global palette, written by the encoder's frame
// list, composed like ImageMagick's -coalesce.
TEST(GifDecode, LaterFramesAreComposedByDisposal) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    // In GIF, method 1 leaves a frame in place, 2 clears its area and 3 restores what was there
    // before it.
    for (const uint8_t disposal : {1, 2, 3}) {
        SCOPED_TRACE(int(disposal));
        ScratchFolder folder;
        const std::string source = folder / "source.gif", path = folder / "anim.gif";
        ASSERT_TRUE(makeFixture("convert " + kGifSource + " -colors 20 " + quote(source)));
        PicImage::PicImage base;
        ASSERT_TRUE(decodePath(base, source, PicImage::FormatGIF));
        base.SetTransparentIndex(-1);
        // The first frame stays; the later ones are disposed of by the method under test.
        base.SetDisposalMethod(1);
        // Each frame copies the palette of base, so the encoder can use one shared table. The
        // block has one colour except for the pixel at (2, 2), which is transparent: the composed
        // picture must show there what lies beneath, not the colour of index 9.
        auto frame = [&](uint32_t w, uint32_t h, uint8_t index, int32_t x, int32_t y) {
            auto image = std::make_unique<PicImage::PicImage>(w, h, base.GetBpp(), PicImage::FormatGIF);
            image->SetPalette(base.GetPalette(), base.GetNumColors());
            for (int32_t j = 0; j < int32_t(h); ++j)
                for (int32_t i = 0; i < int32_t(w); ++i) image->SetPixelIndex(i, j, index);
            image->SetPixelIndex(2, 2, 9);
            image->SetTransparentIndex(9);
            image->SetOffset(x, y);
            image->SetDisposalMethod(disposal);
            return image;
        };
        // The first frame covers columns 5 to 12 and the second starts at column 12, so they
        // overlap in one column. There the result can tell whether the first frame was disposed of
        // before the second was drawn. Both fit inside the 29 x 17 picture.
        auto first = frame(8, 6, 3, 5, 4);
        auto second = frame(6, 9, 7, 12, 3);
        PicImage::PicImage* images[] = {&base, first.get(), second.get()};
        PicImage::PicImageGIF writer;
        writer.SetLoopCount(6);
        {
            // The file object lives only inside this block, so it is gone before convert opens the
            // same path.
            PicImage::PicIOFile out;
            ASSERT_TRUE(out.Open(path.c_str(), "wb"));
            ASSERT_TRUE(writer.Encode(&out, images, 3, false, true)) << writer.GetLastError();
        }
        int status = 0;
        const Bytes coalesced = runCommand("convert " + quote(path) + " -coalesce -alpha off -depth 8 rgb:-", &status);
        ASSERT_EQ(status, 0);
        const size_t frameBytes = size_t(base.GetWidth()) * base.GetHeight() * 3;
        // Coalescing makes every frame as large as the canvas, 29 * 17 * 3 = 1479 bytes, and the
        // frames follow each other without headers. The size is asserted first because the slices
        // below would otherwise reach past the end.
        ASSERT_EQ(coalesced.size(), 3 * frameBytes);
        for (int number = 0; number < 3; ++number) {
            SCOPED_TRACE(number);
            // The frame number is set before decoding, and each frame gets a new decoder, so
            // asking for frame 2 alone must still take the earlier frames into account.
            PicImage::PicImageGIF image;
            image.SetFrame(number);
            PicImage::PicIOFile file;
            ASSERT_TRUE(file.Open(path.c_str(), "rb"));
            ASSERT_TRUE(image.Decode(&file)) << image.GetLastError();
            EXPECT_EQ(image.GetFrameCount(), 3);
            EXPECT_EQ(image.LoopCount(), 5);  // the extension stores the repeats
            const Bytes expected(coalesced.begin() + long(number * frameBytes),
                                 coalesced.begin() + long((number + 1) * frameBytes));
            // A disposal-2 clear leaves pixels ImageMagick shows as transparent.
            if (disposal != 2 || number < 2) { EXPECT_EQ(rgbTopDown(image), expected); }
        }
    }
}

// A tiny GIF: screen, global table of two colours, one image of width x
// height with the given LZW data sub-blocks.
Bytes tinyGif(uint16_t width, uint16_t height, uint8_t flags, const Bytes& data, uint8_t minimumCodeSize = 2) {
    // The header and the table of two colours take 13 + 6 = 19 bytes, so the image descriptor
    // starts at offset 19; other tests cut and splice there. 0x80 announces a global table of the
    // smallest size.
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
               0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    // Ten bytes of descriptor and one for the minimum code size bring the total to 30, where the
    // sub-blocks begin. With a minimum code size of 2, codes start at 3 bits, 4 means clear and 5
    // means end.
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
                       flags, minimumCodeSize});
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), {0, 0x3B});
    return b;
}

// Packs codes of the given widths least significant bit first into one sub-block.
Bytes packCodes(const std::vector<std::pair<int, int>>& codes) {
    Bytes bytes;
    uint32_t accumulator = 0;
    int held = 0;
    for (const auto& [code, width] : codes) {
        // New bits go above those still held, and full bytes leave from the bottom. For the codes
        // 4, 1, 5 at 3 bits each the value is 4 + 8 + 320 = 332, which becomes the bytes 0x4C and
        // 0x01.
        accumulator |= uint32_t(code) << held;
        held += width;
        while (held >= 8) {
            bytes.push_back(uint8_t(accumulator));
            accumulator >>= 8;
            held -= 8;
        }
    }
    if (held) bytes.push_back(uint8_t(accumulator));
    // The length has to fit one byte, so a call can carry at most 255 bytes of codes. The longest
    // list here, 451 codes of 3 bits, needs 170.
    Bytes block = {uint8_t(bytes.size())};
    block.insert(block.end(), bytes.begin(), bytes.end());
    return block;
}

TEST(GifDecode, InterlacedRowsLandInInterlaceOrder) {
    // 1 x 10, interlaced: line k holds index 1 only for k = 1 (the second line read, which is row 8).
    std::vector<std::pair<int, int>> codes = {{4, 3}};
    for (int line = 0; line < 10; ++line) codes.push_back({line == 1 ? 1 : 0, 3});
    codes.push_back({5, 3});
    // The flag 0x40 marks the image as interlaced. The first pass reads rows 0 and 8, later passes
    // fill the rows between, so a decoder that ignored the flag would put the marked line in row
    // 1.
    Bytes gif = tinyGif(1, 10, 0x40, packCodes(codes));
    PicImage::PicImage image;
    ASSERT_TRUE(decodeGif(image, gif)) << image.GetLastError();
    for (int row = 0; row < 10; ++row) EXPECT_EQ(image.GetPixelIndex(0, 9 - row), row == 8 ? 1 : 0) << row;
}

// The three pixels fill table entries 6 and 7, after which codes are 4 bits wide. The two packed
// sevens are six set bits, so the next code read is 15, while the table ends at 7. Decoding still
// succeeds, and the pixels already written in the top row, y = 1, must remain.
TEST(GifDecode, DamagedDataKeepsWhatWasDecoded) {
    // Three pixels, then a code far beyond the table, then nothing.
    Bytes gif = tinyGif(4, 2, 0, packCodes({{4, 3}, {1, 3}, {1, 3}, {1, 3}, {7, 3}, {7, 3}}));
    PicImage::PicImage image;
    ASSERT_TRUE(decodeGif(image, gif));
    EXPECT_EQ(image.GetPixelIndex(0, 1), 1);
    EXPECT_EQ(image.GetPixelIndex(2, 1), 1);
    // Cut in the middle of the data: still a picture.
    Bytes cut(gif.begin(), gif.begin() + 30);
    // The 30 bytes hold the header, the colour table, the descriptor and the minimum code size,
    // but no sub-block. Even so the decoder must deliver a picture.
    EXPECT_TRUE(decodeGif(image, cut));
}

TEST(GifDecode, RefusalsAndDimensions) {
    Bytes notGif = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    PicImage::PicImage image;
    // A wrong signature is a quiet refusal: the call returns false and no message is set.
    EXPECT_FALSE(decodeGif(image, notGif));
    EXPECT_STREQ(image.GetLastError(), "");

    Bytes gif = tinyGif(3, 2, 0, packCodes({{4, 3}, {1, 3}, {5, 3}}));
    PicImage::PicImage header;
    // In this mode the size is filled in but no pixels are kept, which is why IsValid is false
    // although the decoding succeeded.
    header.SetHeaderOnly();
    ASSERT_TRUE(decodeGif(header, gif));
    EXPECT_EQ(header.GetWidth(), 3u);
    EXPECT_EQ(header.GetHeight(), 2u);
    EXPECT_FALSE(header.IsValid());

    PicImage::PicImage beyond;
    // Frames count from 0, so frame 1 of a single-frame file does not exist. The call fails, yet
    // the number of frames found is still reported.
    beyond.SetFrame(1);
    EXPECT_FALSE(decodeGif(beyond, gif));
    EXPECT_EQ(beyond.GetFrameCount(), 1);

    // A 0 x 0 screen takes the first image's size.
    Bytes zeroScreen = gif;
    // Offsets 6 and 8 are the low bytes of the screen's width and height; the high bytes are
    // already 0 for a 3 x 2 picture. The descriptor further on keeps its own size.
    zeroScreen[6] = zeroScreen[8] = 0;
    PicImage::PicImage sized;
    ASSERT_TRUE(decodeGif(sized, zeroScreen));
    EXPECT_EQ(sized.GetWidth(), 3u);
}

// A frame of width or height 0 is skipped, never decoded into a line of no
// pixels; the next frame is the picture.
TEST(GifDecode, EmptyFrameIsSkipped) {
    // Two pixels after each clear keep every code 3 bits wide.
    std::vector<std::pair<int, int>> many;
    for (int i = 0; i < 150; ++i) many.insert(many.end(), {{4, 3}, {1, 3}, {1, 3}});
    many.push_back({5, 3});
    // The codes spell the rows 1 0 1 0 and 1 1 1 1, the top row first. The checks at the end read
    // the 0 at (1, 1) in the top row and a 1 at (0, 0) in the bottom row.
    const Bytes good = tinyGif(4, 2, 0, packCodes({{4, 3}, {1, 3}, {0, 3}, {4, 3}, {1, 3}, {0, 3}, {4, 3}, {1, 3},
                                                   {1, 3}, {4, 3}, {1, 3}, {1, 3}, {5, 3}}));
    for (const bool zeroWidth : {true, false}) {
        SCOPED_TRACE(zeroWidth);
        Bytes gif(good.begin(), good.end() - 1);  // without the trailer
        // An empty frame before the good one, its data a long run of pixels.
        gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, uint8_t(zeroWidth ? 0 : 4), 0, uint8_t(zeroWidth ? 2 : 0), 0, 0, 2});
        const Bytes data = packCodes(many);
        gif.insert(gif.end(), data.begin(), data.end());
        gif.insert(gif.end(), {0, 0x3B});
        // The empty frame first, then the good one.
        Bytes emptyFirst(good.begin(), good.begin() + 19);
        // Copies the empty frame out of gif, where it follows the good one, leaving out the
        // trailer. Placed at offset 19 it comes before the good frame, whose own trailer then ends
        // the file. Both orders must give the same picture and a count of 1.
        emptyFirst.insert(emptyFirst.end(), gif.begin() + long(good.size() - 1), gif.end() - 1);
        emptyFirst.insert(emptyFirst.end(), good.begin() + 19, good.end());
        for (Bytes* bytes : {&gif, &emptyFirst}) {
            PicImage::PicImage image;
            ASSERT_TRUE(decodeGif(image, *bytes)) << image.GetLastError();
            EXPECT_EQ(image.GetFrameCount(), 1);
            EXPECT_EQ(image.GetWidth(), 4u);
            EXPECT_EQ(image.GetPixelIndex(1, 1), 0);
            EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
        }
    }
}

// Each option value selects a code generator. The file is checked twice, by ImageMagick and by
// this decoder, so that an error shared by our encoder and decoder cannot hide. The picture is
// loaded again for each option.
TEST(GifEncode, EveryCodeGeneratorReadsBack) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    const struct {
        const char* name;
        const char* options;
    } pictures[] = {{"mono", "-colors 2"}, {"sixteen", "-colors 16"}, {"many", "-colors 256"}};
    for (const auto& picture : pictures) {
        ScratchFolder folder;
        const std::string source = folder / "source.gif";
        ASSERT_TRUE(makeFixture("convert " + kGifSource + " " + picture.options + " " + quote(source)));
        for (const uint32_t option : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::string(picture.name) + " option " + std::to_string(option));
            PicImage::PicImage image;
            ASSERT_TRUE(decodePath(image, source, PicImage::FormatGIF));
            image.SetCodecOption(option);
            const std::string out = folder / ("out" + std::to_string(option) + ".gif");
            ASSERT_TRUE(image.Save(out.c_str(), PicImage::FormatGIF)) << image.GetLastError();
            EXPECT_EQ(magickRgb(out, "-alpha off rgb"), rgbTopDown(image));
            PicImage::PicImage back;
            ASSERT_TRUE(decodePath(back, out, PicImage::FormatGIF));
            EXPECT_EQ(rgbTopDown(back), rgbTopDown(image));
        }
    }
}

TEST(GifEncode, UniformImageReadsBackForEveryGenerator) {
    for (const uint32_t option : {0u, 1u, 2u}) {
        SCOPED_TRACE(option);
        PicImage::PicImage image(16, 16, 8, PicImage::FormatGIF);
        image.SetGreyPalette();
        image.Clear(0);
        image.SetCodecOption(option);
        uint8_t* buffer = nullptr;
        int32_t size = 0;
        ASSERT_TRUE(image.EncodeToMemory(buffer, size, PicImage::FormatGIF));
        Bytes bytes(buffer, buffer + size);
        // The encoder allocates the buffer and the caller releases it with free, so the bytes are
        // copied out first.
        std::free(buffer);
        PicImage::PicImage back;
        ASSERT_TRUE(decodeGif(back, bytes));
        EXPECT_EQ(rgbTopDown(back), rgbTopDown(image));
    }
}

// A cell is 17 x 15 pixels, 255 in all, so even a cell where every pixel has its own colour fits a
// table of 256. A picture of 300 x 20 needs 18 columns and 2 rows, 36 frames; the last one starts
// at 17 * 17 = 289 and 15, leaving 11 x 5 pixels.
TEST(GifEncode, TrueColourBecomesAMosaicOfCells) {
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    PicImage::PicImage image(300, 20, 24, PicImage::FormatGIF);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 300; ++x) image.SetPixelColor(x, y, PicImage::RGBQuad{uint8_t(x), uint8_t(y * 9), uint8_t(x * 7), 0});
    ScratchFolder folder;
    const std::string out = folder / "mosaic.gif";
    ASSERT_TRUE(image.Save(out.c_str(), PicImage::FormatGIF));
    int status = 0;
    const Bytes frames = runCommand("identify -format '%W %H %w %h %X %Y\\n' " + quote(out), &status);
    const std::string text(frames.begin(), frames.end());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 36);
    EXPECT_NE(text.find("300 20 11 5 +289 +15"), std::string::npos) << text;
    // After coalescing, the last frame holds all cells laid over each other, so the frames before
    // it are deleted. What remains must equal the true-colour original exactly, without any loss
    // of colours.
    int flattenStatus = 0;
    const Bytes flat =
        runCommand("convert " + quote(out) + " -coalesce -delete 0--2 -alpha off -depth 8 rgb:-", &flattenStatus);
    EXPECT_EQ(flat, rgbTopDown(image));
}

}  // namespace
