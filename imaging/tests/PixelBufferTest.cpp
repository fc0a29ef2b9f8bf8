// Pixel buffers: layout operations, the exact fit, the area average, and the
// scaling compared with ImageMagick's box scaling.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ImagingTestSupport.h"
#include "imaging/PixelBuffer.h"

using Image::PixelBuffer;
using namespace ImagingTest;

namespace {

// A buffer whose byte i of row y holds (y * 31 + i * 7) & 255.
void fillPattern(PixelBuffer& buffer) {
    // Covers the bytes of each row whatever the depth. Byte 2 of row 1 gets 31 + 14 = 45, and
    // larger sums wrap at 256.
    for (uint32_t y = 0; y < buffer.getHeight(); ++y)
        for (uint32_t i = 0; i < buffer.getRowSize(); ++i) buffer.getRow(y)[i] = uint8_t(y * 31 + i * 7);
}

}  // namespace

// A side of 100000 is still accepted and 100001 is not. A refused call leaves an empty buffer of 0
// x 0 at 32 bits, whichever argument was at fault.
TEST(PixelBufferTest, ResizeRefusesHugeSidesAndOddDepths) {
    struct Case {
        uint32_t width, bpp, height;
        uint32_t wantWidth, wantBpp, wantHeight;
    } cases[] = {
        {100001, 24, 10, 0, 32, 0},
        {10, 24, 100001, 0, 32, 0},
        {10, 16, 10, 0, 32, 0},
        {100000, 24, 1, 100000, 24, 1},
        {7, 32, 5, 7, 32, 5},
    };
    for (const Case& c : cases) {
        PixelBuffer buffer;
        buffer.resize(c.width, c.bpp, c.height);
        EXPECT_EQ(buffer.getWidth(), c.wantWidth) << c.width;
        EXPECT_EQ(buffer.getBitsPerPixel(), c.wantBpp) << c.width;
        EXPECT_EQ(buffer.getHeight(), c.wantHeight) << c.width;
        EXPECT_EQ(buffer.hasPixels(), c.wantWidth != 0);
    }
}

TEST(PixelBufferTest, ResizeToTheSameByteSizeKeepsThePixels) {
    PixelBuffer buffer;
    buffer.resize(4, 24, 3);  // 36 bytes
    fillPattern(buffer);
    const uint8_t first = buffer.getRow(0)[5];
    // Only the layout changes: 4 * 3 * 3 and 3 * 4 * 3 are both 36 bytes, so byte 5 keeps its
    // value although it now belongs to another pixel.
    buffer.resize(3, 32, 3);  // 36 bytes too
    EXPECT_EQ(buffer.getRow(0)[5], first);
    // Rows run from 0 to 2, and asking for one past the end gives a null pointer.
    EXPECT_EQ(buffer.getRow(3), nullptr);
    buffer.clear();
    EXPECT_FALSE(buffer.hasPixels());
    // An empty buffer after clear reports 24 bits, unlike the 32 after a refused resize.
    EXPECT_EQ(buffer.getBitsPerPixel(), 24u);
    EXPECT_EQ(buffer.getByteSize(), 0u);
}

TEST(PixelBufferTest, ByteSizeIsSixtyFourBit) {
    // The size arithmetic alone: 100000 x 100000 x 4 bytes would wrap 32 bits.
    PixelBuffer buffer;
    buffer.resize(3, 24, 1);
    // Three pixels of three bytes take exactly 9 bytes, so rows are not filled up to a multiple of
    // four.
    EXPECT_EQ(buffer.getByteSize(), 9u);
    // Checks the return type at compile time, so the large size of 40,000,000,000 bytes need not
    // be allocated.
    static_assert(sizeof(buffer.getByteSize()) == 8);
}

TEST(PixelBufferTest, ConvertSwapAndFlip) {
    PixelBuffer buffer;
    buffer.resize(2, 24, 2);
    const uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // One copy fills both rows, which works because row 1 follows row 0 without a gap.
    std::memcpy(buffer.getRow(0), pixels, 12);
    buffer.convertTo32();
    ASSERT_EQ(buffer.getBitsPerPixel(), 32u);
    const uint8_t wide[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    EXPECT_EQ(std::memcmp(buffer.getRow(0), wide, 16), 0);
    buffer.swapRedBlue();
    buffer.flipVertical();
    // The swap exchanges the first and third byte of each pixel, and the flip then exchanges whole
    // rows, so the old second row comes first with its pixels in the same order.
    const uint8_t done[16] = {9, 8, 7, 0, 12, 11, 10, 0, 3, 2, 1, 0, 6, 5, 4, 0};
    EXPECT_EQ(std::memcmp(buffer.getRow(0), done, 16), 0);
}

TEST(PixelBufferTest, ExpandPackedMatchesConvertSwapAndFlipOrder) {
    // Packed RGB expanded in place equals the 24-bit road (convert + swap).
    PixelBuffer packed, classic;
    packed.resize(3, 32, 2);
    classic.resize(3, 24, 2);
    // The 18 packed bytes lie in one run from the start of the buffer. The second row's data
    // therefore begins at byte 9, although row 1 of the 32-bit layout begins at byte 12.
    for (uint32_t i = 0; i < 18; ++i) packed.getRow(0)[i] = classic.getRow(0)[i] = uint8_t(i * 13 + 1);
    // The argument is the number of bytes per packed pixel. With 3 the first and third byte change
    // places and a zero fourth byte is added; with 1, below, the grey value is repeated in all
    // three colour bytes.
    packed.expandPacked(3);
    classic.convertTo32();
    classic.swapRedBlue();
    EXPECT_EQ(std::memcmp(packed.getRow(0), classic.getRow(0), 24), 0);

    PixelBuffer grey;
    grey.resize(2, 32, 1);
    grey.getRow(0)[0] = 10;
    grey.getRow(0)[1] = 200;
    grey.expandPacked(1);
    const uint8_t want[8] = {10, 10, 10, 0, 200, 200, 200, 0};
    EXPECT_EQ(std::memcmp(grey.getRow(0), want, 8), 0);
}

// The tighter side sets the scale: 3000 x 4000 in a 160 x 120 box gives height 120 and width 3000
// * 120 / 4000 = 90. A side that would shrink to nothing stays 1, as for 1 x 5000, but a source
// side of 0 is TooThin.
TEST(PixelBufferTest, FitsExactly) {
    struct Case {
        uint32_t width, height;
        int32_t boxWidth, boxHeight;
        PixelBuffer::Fit fit;
        uint32_t wantWidth, wantHeight;
    } cases[] = {
        {640, 480, 160, 120, PixelBuffer::Fit::Shrink, 160, 120},
        {4000, 3000, 160, 120, PixelBuffer::Fit::Shrink, 160, 120},
        {3000, 4000, 160, 120, PixelBuffer::Fit::Shrink, 90, 120},
        {640, 480, 1000, 1000, PixelBuffer::Fit::AlreadyFits, 640, 480},
        {1, 5000, 160, 120, PixelBuffer::Fit::Shrink, 1, 120},
        {1000, 9, 100, 100, PixelBuffer::Fit::Shrink, 100, 1},
        {161, 1, 160, 120, PixelBuffer::Fit::Shrink, 160, 1},
        {0, 10, 100, 100, PixelBuffer::Fit::TooThin, 0, 10},
        {1000, 10, 100, 100, PixelBuffer::Fit::Shrink, 100, 1},
    };
    for (const Case& c : cases) {
        uint32_t w, h;
        EXPECT_EQ(PixelBuffer::fitSize(c.width, c.height, c.boxWidth, c.boxHeight, w, h), c.fit) << c.width;
        // The outputs start without a value, so they are read only for Shrink. For the other
        // results the wanted sizes in the table are not compared.
        if (c.fit == PixelBuffer::Fit::Shrink) {
            EXPECT_EQ(w, c.wantWidth) << c.width << "x" << c.height;
            EXPECT_EQ(h, c.wantHeight) << c.width << "x" << c.height;
        }
    }
}

TEST(PixelBufferTest, ScaleToFitResults) {
    PixelBuffer empty;
    // Without pixels there is nothing to scale, and the call returns false.
    EXPECT_FALSE(empty.scaleToFit(160, 120));

    PixelBuffer thin;
    thin.resize(1, 24, 5000);
    fillPattern(thin);
    EXPECT_TRUE(thin.scaleToFit(160, 120));
    EXPECT_EQ(thin.getWidth(), 1u);
    EXPECT_EQ(thin.getHeight(), 120u);

    PixelBuffer small;
    small.resize(640, 24, 480);
    fillPattern(small);
    // A picture that already fits counts as success and keeps its size, as it is not enlarged to
    // fill the box.
    EXPECT_TRUE(small.scaleToFit(1000, 1000));
    EXPECT_EQ(small.getWidth(), 640u);
}

TEST(PixelBufferTest, AverageOfTwoByTwoRoundsHalfUp) {
    PixelBuffer buffer;
    buffer.resize(2, 32, 2);
    const uint8_t pixels[16] = {0, 10, 255, 99, 255, 20, 255, 99, 0, 30, 0, 99, 255, 40, 0, 99};
    std::memcpy(buffer.getRow(0), pixels, 16);
    ASSERT_TRUE(buffer.resample(1, 1));
    EXPECT_EQ(buffer.getBitsPerPixel(), 32u);
    // The first channel is (0 + 255 + 0 + 255) / 4 = 127.5, rounded up to 128, and the second is
    // 100 / 4 = 25. The fourth byte is not averaged: it becomes 0 although every source pixel
    // holds 99.
    const uint8_t want[4] = {128, 25, 128, 0};
    EXPECT_EQ(std::memcmp(buffer.getRow(0), want, 4), 0);
}

TEST(PixelBufferTest, ScaleToFitMatchesImageMagickBoxScaling) {
    if (!haveProgram("convert") || !haveProgram("compare")) GTEST_SKIP() << "ImageMagick (convert, compare) missing";
    struct Case {
        uint32_t width, height;
        int32_t boxWidth, boxHeight;
    } cases[] = {
        {640, 480, 160, 120}, {4000, 3000, 160, 120}, {3000, 4000, 160, 120},
        {97, 61, 40, 40},     {300, 200, 160, 120},   {123, 457, 64, 64},
        {1000, 999, 7, 300},
    };
    ScratchFolder folder;
    // The fixed seed gives the same noise, and so the same result, on every run.
    std::mt19937 random(27);
    for (const Case& c : cases) {
        PixelBuffer buffer;
        buffer.resize(c.width, 24, c.height);
        // Smooth gradients with noise: every output pixel averages distinct values.
        for (uint32_t y = 0; y < c.height; ++y) {
            uint8_t* row = buffer.getRow(y);
            for (uint32_t x = 0; x < c.width; ++x) {
                row[3 * x] = uint8_t(x * 255 / c.width);
                row[3 * x + 1] = uint8_t(y * 255 / c.height);
                row[3 * x + 2] = uint8_t(random());
            }
        }
        // Writes the bytes as stored, so the buffer must have 24 bits, also after scaling. Source
        // and result go through the same function, so the channel order cannot cause a difference.
        auto writePpm = [&](const std::string& name, const PixelBuffer& image) {
            std::string data = "P6\n" + std::to_string(image.getWidth()) + " " + std::to_string(image.getHeight()) +
                               "\n255\n";
            for (uint32_t y = 0; y < image.getHeight(); ++y)
                data.append(reinterpret_cast<const char*>(image.getRow(y)), image.getRowSize());
            return folder.write(name, data);
        };
        const std::string source = writePpm("src.ppm", buffer);
        ASSERT_TRUE(buffer.scaleToFit(c.boxWidth, c.boxHeight));
        const std::string ours = writePpm("ours.ppm", buffer);
        const std::string size = std::to_string(buffer.getWidth()) + "x" + std::to_string(buffer.getHeight());
        int status = 0;
        // The exclamation mark forces exactly our size on convert, whose own rounding of the sides
        // could differ. This comparison therefore tests the pixels, while FitsExactly tests the
        // sizes.
        runCommand("convert " + quote(source) + " -scale " + size + "! " + quote(folder / "ref.ppm"), &status);
        ASSERT_EQ(status, 0);
        // AE counts the pixels that differ by more than the fuzz. 0.4% of 255 is 1.02, so a
        // rounding difference of one level passes. compare prints the count to the error stream,
        // hence the redirection.
        const Bytes out = runCommand("compare -metric AE -fuzz 0.4% " + quote(ours) + " " + quote(folder / "ref.ppm") +
                                     " null: 2>&1");
        EXPECT_EQ(std::string(out.begin(), out.end()), "0")
            << c.width << "x" << c.height << " into " << c.boxWidth << "x" << c.boxHeight << " gave " << size;
    }
}
