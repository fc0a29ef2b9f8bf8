// The WMF and EMF codec over metafiles built here: placeable WMF compared
// with ImageMagick's rendering, EMF by the colours of known areas, header
// checks, sizes and the 4000-pixel limit.
#include <gtest/gtest.h>

#include <string>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicMemFile.h"

using namespace ImagingTest;
using PicImage::RGBQuad;

namespace {

// Writes the low byte first and drops the bits above 16. A negative coordinate cast to uint32_t
// therefore comes out as a 16-bit two's complement value: -100 is written as 9C FF.
void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& b, uint32_t v) { put16(b, v), put16(b, v >> 16); }

struct Rect {
    int32_t left, top, right, bottom;
};

// A placeable WMF: window of the box's size, a null pen, and each rectangle
// filled with a solid brush of its colour (red, green, blue).
struct WmfBuilder {
    // With 1440 units per inch this box is 1 by 0.5 inch, which gives 96 x 48 pixels at 96 dpi.
    Rect box{0, 0, 1440, 720};
    uint16_t unitsPerInch = 1440;
    // Added to the correct checksum, so any value but 0 damages the header and nothing else.
    int checksumDelta = 0;
    // The longest record written below is the pen with 3 + 5 = 8 words, so the default is true for
    // every file built here.
    uint32_t maxRecordWords = 8;
    std::vector<std::pair<Rect, uint32_t>> fills;

    // The records are built first, because the header before them states their total length and
    // the number of objects.
    Bytes build() const {
        Bytes records;
        // A record's length counts 16-bit words and includes its own three: two for the length and
        // one for the function number.
        auto record = [&](uint16_t function, std::initializer_list<uint32_t> words) {
            put32(records, uint32_t(3 + words.size()));
            put16(records, function);
            for (uint32_t w : words) put16(records, w);
        };
        // WMF stores parameters in reverse order of the drawing call, so y comes before x here and
        // in the extent, and a rectangle is written bottom, right, top, left.
        record(0x020B, {uint32_t(box.top), uint32_t(box.left)});                             // window origin
        record(0x020C, {uint32_t(box.bottom - box.top), uint32_t(box.right - box.left)});    // window extent
        record(0x02FA, {5, 0, 0, 0, 0});                                                     // null pen
        // Objects are numbered in the order they are created. The pen is number 0, and as nothing
        // is deleted, each brush takes the next number from objects.
        record(0x012D, {0});
        uint32_t objects = 1;
        for (const auto& [r, rgb] : fills) {
            // Swaps the outer bytes of 0xRRGGBB, as a metafile colour keeps red in the low byte:
            // 0x123456 becomes 0x563412.
            const uint32_t colorref = (rgb >> 16 & 255) | (rgb & 0xFF00) | (rgb & 255) << 16;  // red first
            record(0x02FC, {0, colorref & 0xFFFF, colorref >> 16, 0});                        // solid brush
            record(0x012D, {objects++});
            record(0x041B, {uint32_t(r.bottom), uint32_t(r.right), uint32_t(r.top), uint32_t(r.left)});
        }
        // The end record has no parameters, just its length of 3 words and function 0.
        record(0x0000, {});
        Bytes b;
        const uint16_t words[10] = {0xCDD7, 0x9AC6, 0, uint16_t(box.left), uint16_t(box.top), uint16_t(box.right),
                                    uint16_t(box.bottom), unitsPerInch, 0, 0};
        // The checksum is the XOR of the ten header words before it. With the checksum word the
        // placeable header is 22 bytes long.
        uint16_t checksum = 0;
        for (uint16_t w : words) put16(b, w), checksum ^= w;
        put16(b, uint16_t(checksum + checksumDelta));
        put16(b, 1);                                     // memory metafile
        put16(b, 9);                                     // header words
        put16(b, 0x0300);
        // The placeable header is not counted. Without fills the records take 5 + 5 + 8 + 4 + 3 =
        // 25 words, so the size is 34.
        put32(b, uint32_t(9 + records.size() / 2));      // size in words
        put16(b, objects);
        put32(b, maxRecordWords);
        put16(b, 0);
        b.insert(b.end(), records.begin(), records.end());
        return b;
    }
};

// An EMF of the given bounds (pixels) with rectangles in the same units.
Bytes buildEmf(Rect bounds, const std::vector<std::pair<Rect, uint32_t>>& fills) {
    Bytes records;
    // The count starts at 1 because the header is itself a record. Handles start at 1 because
    // index 0 is reserved, so after the loop handle is also the table size that the header needs.
    uint32_t count = 1, handle = 1;
    auto record = [&](uint32_t type, std::initializer_list<uint32_t> values) {
        put32(records, type);
        // Unlike in WMF the length is in bytes, and it includes the 8 bytes of type and length.
        put32(records, uint32_t(8 + 4 * values.size()));
        for (uint32_t v : values) put32(records, v);
        ++count;
    };
    record(37, {0x80000008});  // the stock null pen
    for (const auto& [r, rgb] : fills) {
        const uint32_t colorref = (rgb >> 16 & 255) | (rgb & 0xFF00) | (rgb & 255) << 16;
        record(39, {handle, 0, colorref, 0});  // solid brush
        record(37, {handle++});
        // EMF keeps the natural order left, top, right, bottom, and stores 32-bit values.
        record(43, {uint32_t(r.left), uint32_t(r.top), uint32_t(r.right), uint32_t(r.bottom)});
    }
    // The last value repeats the length of this end record, 8 + 3 * 4 = 20 bytes.
    record(14, {0, 16, 20});
    Bytes h;
    put32(h, 1);
    put32(h, 108);
    // Bounds and frame describe the same area in two units. A right edge of 200 pixels becomes 200
    // * 2540 / 96 = 5291 in the frame.
    for (int32_t v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) put32(h, uint32_t(v));
    // Frame in 0.01 mm at 96 dpi.
    for (int32_t v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) put32(h, uint32_t(v * 2540 / 96));
    put32(h, 0x464D4520);
    put32(h, 0x10000);
    put32(h, uint32_t(108 + records.size()));
    put32(h, count);
    put16(h, uint16_t(handle));
    put16(h, 0);
    put32(h, 0), put32(h, 0), put32(h, 0);  // description, palette entries
    // 1920 pixels over 508 mm, or 20 inches, make 96 dpi, matching the frame above. The last pair
    // of the header gives the same device size in micrometres.
    put32(h, 1920), put32(h, 1080);          // device pixels
    put32(h, 508), put32(h, 286);            // device millimetres
    put32(h, 0), put32(h, 0), put32(h, 0);   // pixel format, OpenGL
    put32(h, 508000), put32(h, 285750);
    h.insert(h.end(), records.begin(), records.end());
    return h;
}

// The file object reads from bytes and lives only for this call. Format 0 leaves the format to be
// detected, while the default asks for WMF directly, also for EMF data.
bool decodeWmf(PicImage::PicImage& image, Bytes& bytes, uint32_t format = PicImage::FormatWMF) {
    PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
    return image.Decode(&file, format);
}

// Colour at (x, y) counted from the top-left corner, as packed 0xRRGGBB.
uint32_t colourAt(const PicImage::PicImage& image, int32_t x, int32_t y) {
    // PicImage counts rows from the bottom, so in a 48-pixel-high image y = 10 from the top is row
    // 37.
    const RGBQuad c = image.GetPixelColor(x, int32_t(image.GetHeight()) - 1 - y, false);
    return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

TEST(WmfDecode, PlaceableMetafileAt96Dpi) {
    WmfBuilder wmf;
    // Red fills the top-left quarter and blue the bottom-right one. The other two stay empty, so a
    // mirrored or turned picture would fail the colour checks.
    wmf.fills = {{{0, 0, 720, 360}, kRed}, {{720, 360, 1440, 720}, kBlue}};
    Bytes bytes = wmf.build();
    PicImage::PicImage image;
    ASSERT_TRUE(decodeWmf(image, bytes, 0)) << image.GetLastError();  // reached through the chain
    EXPECT_EQ(image.GetType(), PicImage::FormatWMF);
    ASSERT_EQ(image.GetWidth(), 96u);
    ASSERT_EQ(image.GetHeight(), 48u);
    EXPECT_EQ(image.GetBpp(), 24u);
    EXPECT_EQ(colourAt(image, 10, 10), kRed);
    EXPECT_EQ(colourAt(image, 80, 40), kBlue);
    EXPECT_EQ(colourAt(image, 80, 10), kWhite);  // nothing drawn: the window colour
    EXPECT_EQ(colourAt(image, 10, 40), kWhite);

    // The checks above need no outside program and have already run, so a missing convert skips
    // just the comparison.
    if (!haveProgram("convert")) GTEST_SKIP() << "convert missing (package imagemagick)";
    ScratchFolder folder;
    const std::string path = writeBytes(folder, "quarters.wmf", bytes);
    // The output is raw RGB, three bytes per pixel without a header, so both sides can be compared
    // byte by byte once their sizes agree.
    const Bytes theirs = runCommand("convert -density 96 " + quote(path) + " -alpha off -depth 8 rgb:- 2>/dev/null");
    const Bytes ours = rgbTopDown(image);
    ASSERT_EQ(theirs.size(), ours.size());
    // ImageMagick smooths the edges: pixels may differ only along them.
    size_t differing = 0;
    // Steps pixel by pixel. The break counts a pixel once, however many of its three channels are
    // off by more than 24.
    for (size_t i = 0; i < ours.size(); i += 3)
        for (size_t k = i; k < i + 3; ++k)
            if (std::abs(int(ours[k]) - int(theirs[k])) > 24) {
                ++differing;
                break;
            }
    // This allows 288 of the 4608 pixels. A misplaced quarter would be 1152 pixels and fail.
    EXPECT_LE(differing, 2u * (96 + 48));
}

TEST(WmfDecode, HeaderChecks) {
    const struct {
        const char* name;
        std::function<void(WmfBuilder&)> change;
    } cases[] = {
        {"units 0", [](WmfBuilder& w) { w.unitsPerInch = 0; }},
        {"units 2541", [](WmfBuilder& w) { w.unitsPerInch = 2541; }},
        {"checksum", [](WmfBuilder& w) { w.checksumDelta = 1; }},
        // libwmf would allocate 3.6 GiB for it before reading a record.
        {"largest record beyond the file", [](WmfBuilder& w) { w.maxRecordWords = 0x74000008; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WmfBuilder wmf;
        // Each case spoils one field of an otherwise valid file, so the error can be traced to
        // that field.
        c.change(wmf);
        Bytes bytes = wmf.build();
        PicImage::PicImage image;
        EXPECT_FALSE(decodeWmf(image, bytes));
        EXPECT_STREQ(image.GetLastError(), "corrupted WMF");
    }
    // Without the placeable header, and with a size beyond the file.
    Bytes bare = WmfBuilder().build();
    // Removes the 22-byte placeable header and leaves the plain metafile.
    bare.erase(bare.begin(), bare.begin() + 22);
    Bytes cut = WmfBuilder().build();
    // Drops the last word, so the size stated in the header is one word more than the file holds.
    cut.resize(cut.size() - 2);
    for (Bytes* bytes : {&bare, &cut}) {
        PicImage::PicImage image;
        EXPECT_FALSE(decodeWmf(image, *bytes));
        EXPECT_STREQ(image.GetLastError(), "corrupted WMF");
    }
}

TEST(WmfDecode, SizesAndTheSideLimit) {
    const struct {
        const char* name;
        Rect box;
        uint16_t units;
        // A header-only decode reports the size before the side limit, a full decode the size
        // after it. The wide case is scaled by 1/3 to 4000 x 1000 and the tall one by 0.4 to 600 x
        // 4000. In the rounded case 9.6 and 4.8 pixels become 10 and 5.
        uint32_t headerWidth, headerHeight, width, height;
    } cases[] = {
        {"inch box", {0, 0, 1440, 720}, 1440, 96, 48, 96, 48},
        {"rounded", {0, 0, 100, 50}, 1000, 10, 5, 10, 5},
        {"wide", {0, 0, 12000, 3000}, 96, 12000, 3000, 4000, 1000},
        {"tall", {-100, -100, 1400, 9900}, 96, 1500, 10000, 600, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WmfBuilder wmf;
        wmf.box = c.box;
        wmf.unitsPerInch = c.units;
        // The fill covers the whole box, so the centre must be red. For the tall box, which starts
        // at -100, this also needs the window origin to be applied.
        wmf.fills = {{c.box, kRed}};
        Bytes bytes = wmf.build();
        PicImage::PicImage header;
        header.SetHeaderOnly();
        ASSERT_TRUE(decodeWmf(header, bytes)) << header.GetLastError();
        EXPECT_EQ(header.GetWidth(), c.headerWidth);
        EXPECT_EQ(header.GetHeight(), c.headerHeight);
        // The size is known but no pixels were made.
        EXPECT_FALSE(header.IsValid());
        PicImage::PicImage image;
        ASSERT_TRUE(decodeWmf(image, bytes)) << image.GetLastError();
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(colourAt(image, int32_t(c.width / 2), int32_t(c.height / 2)), kRed);
    }
}

TEST(WmfDecode, EmptyBoxAndNoEncoder) {
    WmfBuilder wmf;
    // The header is well formed and its checksum right, but the width is 0, which has an error
    // text of its own.
    wmf.box = {0, 0, 0, 720};
    Bytes bytes = wmf.build();
    PicImage::PicImage image;
    EXPECT_FALSE(decodeWmf(image, bytes));
    EXPECT_STREQ(image.GetLastError(), "empty WMF");

    PicImage::PicImage picture(4, 4, 24);
    PicImage::PicMemFile file;
    // The picture has pixels and the file is open, so the refusal comes from the format alone.
    ASSERT_TRUE(file.OpenBuffer());
    EXPECT_FALSE(picture.Encode(&file, PicImage::FormatWMF));
    EXPECT_STREQ(picture.GetLastError(), "Save WMF not supported");
}

TEST(EmfDecode, BoundsGiveTheSizeAndAreasTheirColours) {
    Bytes bytes = buildEmf({0, 0, 200, 100}, {{{0, 0, 100, 50}, kRed}, {{100, 50, 200, 100}, kBlue}});
    PicImage::PicImage image;
    ASSERT_TRUE(decodeWmf(image, bytes, 0)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), PicImage::FormatWMF);
    ASSERT_EQ(image.GetWidth(), 200u);
    ASSERT_EQ(image.GetHeight(), 100u);
    EXPECT_EQ(colourAt(image, 20, 20), kRed);
    EXPECT_EQ(colourAt(image, 180, 80), kBlue);
    EXPECT_EQ(colourAt(image, 180, 20), kWhite);
    EXPECT_EQ(colourAt(image, 20, 80), kWhite);
}

TEST(EmfDecode, LargeBoundsAreLimited) {
    Bytes bytes = buildEmf({0, 0, 8000, 2000}, {{{4000, 0, 8000, 2000}, kRed}});
    PicImage::PicImage header;
    header.SetHeaderOnly();
    ASSERT_TRUE(decodeWmf(header, bytes));
    EXPECT_EQ(header.GetWidth(), 8000u);
    EXPECT_EQ(header.GetHeight(), 2000u);
    PicImage::PicImage image;
    ASSERT_TRUE(decodeWmf(image, bytes)) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 4000u);
    // Both sides are halved, so the edge of the red area moves from column 4000 to 2000, between
    // the two points checked below. A cut picture would be white at both.
    EXPECT_EQ(image.GetHeight(), 1000u);
    // The picture is scaled, not cut: its right half stays the right half.
    EXPECT_EQ(colourAt(image, 1000, 500), kWhite);
    EXPECT_EQ(colourAt(image, 3000, 500), kRed);
}

TEST(EmfDecode, DamagedHeaders) {
    // Without fills the file is 140 bytes: the 108-byte header, the 12-byte pen record and the
    // 20-byte end record. The damaged copies below rely on these offsets.
    Bytes good = buildEmf({0, 0, 20, 10}, {});
    Bytes badSignature = good, badType = good, truncated(good.begin(), good.begin() + 100);
    // The signature starts at byte 40, so this changes its second character.
    badSignature[41] = 'X';
    badType[0] = 2;
    // A record chain that runs past the data, one of odd size, and one cut before its end record.
    Bytes overlong = good, oddSize = good, noEnd(good.begin(), good.end() - 20);
    // Byte 112 is the low byte of the pen record's length. 0xF0 claims 240 bytes where 32 are
    // left, and 14 is no multiple of 4.
    overlong[108 + 4] = 0xF0;
    oddSize[108 + 4] = 14;
    for (Bytes* bytes : {&badSignature, &badType, &truncated, &overlong, &oddSize, &noEnd}) {
        PicImage::PicImage image;
        EXPECT_FALSE(decodeWmf(image, *bytes));
        EXPECT_STREQ(image.GetLastError(), "corrupted WMF");
    }
}

}  // namespace
