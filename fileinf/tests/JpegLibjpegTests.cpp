// The JPEG marker walk over real streams encoded by libjpeg: ends,
// dimensions, truncation, trailing data and damaged lengths.
#include <gtest/gtest.h>

#include "testsupport/JpegMaker.h"
#include "MemoryDataView.h"
#include "fileinf/FileTypes.h"
#include "fileinf/JPEGParser.h"

using namespace FileInf;

namespace {

// A view with 1-byte blocks: the data ends exactly where the bytes end.
struct ParsedJpeg {
    explicit ParsedJpeg(const std::vector<uint8_t>& bytes) : view(bytes, 1, 65536, false), parser(&view, 0, ~uint64_t(0)) {
        result = parser.parse(Parser::pfAll);
    }
    // Must stay above the parser: members are initialised in declaration order, and the parser
    // takes this view's address.
    FileInfTest::MemoryDataView view;
    JPEGParser parser;
    int result;
};

// Real streams from libjpeg.
TestSupport::JpegOptions jpegOptions(uint32_t width, uint32_t height, int components = 3,
                                     bool progressive = false, int restartInterval = 0,
                                     int quality = 85) {
    TestSupport::JpegOptions options;
    options.width = width;
    options.height = height;
    options.components = components;
    options.progressive = progressive;
    options.restartInterval = restartInterval;
    options.quality = quality;
    return options;
}

struct Encoded {
    const char* name;
    TestSupport::JpegOptions options;
};

// 33 by 17 is no multiple of the 8-sample block, so the padding of the last blocks must not show
// in the reported size. The picture with a restart every 7 MCUs holds more than eight intervals,
// so its markers wrap from RST7 to RST0.
const Encoded encodedCases[] = {
    {"baseline colour", jpegOptions(64, 48)},
    {"baseline grey", jpegOptions(33, 17, 1)},
    {"progressive", jpegOptions(80, 60, 3, true, 0, 90)},
    {"restart every MCU", jpegOptions(64, 48, 3, false, 1)},
    {"restart every 7 MCUs", jpegOptions(250, 130, 3, false, 7, 95)},
    {"progressive with restarts", jpegOptions(100, 100, 3, true, 3, 75)},
    {"high quality (many 0xFF bytes)", jpegOptions(128, 96, 3, false, 0, 100)},
};

TEST(JPEGParserWithLibjpeg, EndOffsetIsTheEncodedLength) {
    for (const Encoded& e : encodedCases) {
        const std::vector<uint8_t> bytes = TestSupport::makeJpeg(e.options);
        ParsedJpeg jpeg(bytes);
        ASSERT_EQ(jpeg.result, 0) << e.name;
        EXPECT_EQ(jpeg.parser.getEndOffset(), bytes.size()) << e.name;
        EXPECT_EQ(jpeg.parser.getWidth(), uint32_t(e.options.width)) << e.name;
        EXPECT_EQ(jpeg.parser.getHeight(), uint32_t(e.options.height)) << e.name;
        // Eight bits per sample: 24 for the colour rows, 8 for the grey one.
        EXPECT_EQ(jpeg.parser.getBitsPerPixel(), uint32_t(8 * e.options.components)) << e.name;
        EXPECT_EQ(jpeg.parser.getFileType(), uint32_t(ftJFIFJPEG)) << e.name;
    }
}

// Cuts the stream at every length from empty to one byte short, where half the EOI is gone, and
// parses each prefix from scratch. From the last scan's data on, the answer has to be 1: begun but
// unfinished.
TEST(JPEGParserWithLibjpeg, NoPrefixClaimsAnEnd) {
    for (const Encoded& e : encodedCases) {
        const std::vector<uint8_t> bytes = TestSupport::makeJpeg(e.options);
        // First byte of the last scan's entropy-coded data. Earlier cuts may
        // also fall into a segment header, which is no JPEG (result 2).
        size_t scanData = 0;
        // The length field follows the two marker bytes and counts itself, so the data begins at i
        // + 2 + length; a three-component header of length 12 puts it at i + 14. Later matches
        // overwrite earlier ones, which leaves the last scan of a progressive stream.
        for (size_t i = 0; i + 3 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) scanData = i + 2 + (size_t(bytes[i + 2]) << 8 | bytes[i + 3]);
        ASSERT_GT(scanData, 0u) << e.name;
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            ParsedJpeg jpeg(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
            ASSERT_NE(jpeg.result, 0) << e.name << " cut at " << cut;
            if (cut >= scanData) {
                ASSERT_EQ(jpeg.result, 1) << e.name << " cut at " << cut;
            }
        }
    }
}

TEST(JPEGParserWithLibjpeg, TrailingDataAndFillBytes) {
    const std::vector<uint8_t> bytes = TestSupport::makeJpeg(jpegOptions(96, 64, 3, false, 4));
    const size_t size = bytes.size();
    auto with = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> out = bytes;
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    // Swaps the final EOI for count fill bytes and a new EOI, so the end moves by exactly count:
    // size + 7 for seven.
    auto fillBeforeEOI = [&](size_t count) {
        std::vector<uint8_t> out(bytes.begin(), bytes.end() - 2);
        out.insert(out.end(), count, 0xFF);
        out.push_back(0xFF);
        out.push_back(0xD9);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int result;
        // Data after the EOI must not move this, even when it is a second complete picture.
        // Without an EOI it is 0: the last row's 9000 bytes of 0xFF are one fill run that no
        // marker code closes.
        uint64_t end;
    } cases[] = {
        {"erased flash after EOI", with(std::vector<uint8_t>(5000, 0xFF)), 0, size},
        {"zeros after EOI", with(std::vector<uint8_t>(5000, 0x00)), 0, size},
        {"a second picture after EOI", with(bytes), 0, size},
        {"one fill byte before EOI", fillBeforeEOI(1), 0, size + 1},
        {"two fill bytes before EOI", fillBeforeEOI(2), 0, size + 2},
        {"seven fill bytes before EOI", fillBeforeEOI(7), 0, size + 7},
        {"EOI replaced by erased flash",
         [&] { auto v = std::vector<uint8_t>(bytes.begin(), bytes.end() - 2); v.resize(v.size() + 9000, 0xFF); return v; }(),
         1, 0},
    };
    for (const Case& c : cases) {
        ParsedJpeg jpeg(c.data);
        EXPECT_EQ(jpeg.result, c.result) << c.name;
        EXPECT_EQ(jpeg.parser.getEndOffset(), c.end) << c.name;
    }
}

TEST(JPEGParserWithLibjpeg, CorruptedSegmentLengths) {
    const std::vector<uint8_t> bytes = TestSupport::makeJpeg(jpegOptions(64, 48));
    // libjpeg writes SOI, then APP0 (JFIF) whose length sits at 4.
    ASSERT_EQ(bytes[2], 0xFF);
    // The patch below overwrites bytes 4 and 5, which are a length field only if this segment
    // comes first.
    ASSERT_EQ(bytes[3], 0xE0);
    struct Case {
        const char* name;
        // The intact value is 16: two bytes for the field and 14 of JFIF payload. The next marker
        // is due at 4 + length, so 15 leads to 19, the last payload byte, and 0xFFFF to 65539,
        // past the data.
        uint16_t length;
        int result;
    } cases[] = {
        {"length 0", 0x0000, 1},
        {"length 1", 0x0001, 1},
        {"length past the data", 0xFFFF, 1},
        {"length one short", 15, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = bytes;
        // High byte first, as JPEG stores its lengths; 15 becomes 0x00 0x0F.
        data[4] = uint8_t(c.length >> 8);
        data[5] = uint8_t(c.length);
        ParsedJpeg jpeg(data);
        EXPECT_EQ(jpeg.result, c.result) << c.name;
        EXPECT_EQ(jpeg.parser.getEndOffset(), 0u) << c.name;
    }
}

}  // namespace
