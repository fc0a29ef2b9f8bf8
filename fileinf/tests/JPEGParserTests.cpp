// The JPEG marker walk over hand-built streams, one rule at a time.
#include <gtest/gtest.h>

#include "JpegTestBuilder.h"
#include "MemoryDataView.h"
#include "TiffTestSupport.h"
#include "fileinf/FileTypes.h"
#include "fileinf/JPEGParser.h"

using namespace FileInf;
using JpegTest::Stream;

namespace {

// A view with 1-byte blocks: the data ends exactly where the bytes end.
struct ParsedJpeg {
    // The walk runs inside the constructor, so the SOI check has to be switched off before
    // parse(); the tests only read what the walk left behind. The range reaches to the largest
    // uint64_t, which leaves the view's size as the bound.
    explicit ParsedJpeg(const std::vector<uint8_t>& bytes, bool expectSOI = true)
        : view(bytes, 1, 65536, false), parser(&view, 0, ~uint64_t(0)) {
        if (!expectSOI) parser.disableSOICheck();
        result = parser.parse(Parser::pfAll);
    }
    FileInfTest::MemoryDataView view;
    JPEGParser parser;
    // What parse() returned: 0 when the walk reached the closing EOI, 1 when it began as a JPEG
    // but found no end, 2 when the data is refused, as with a missing SOI or a DNL marker.
    int result;
};

std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

// A walk without EOI tells where its data ran out (`all`: at the data's end),
// and only when that is why it ended.
TEST(JPEGParser, MarkerWalk) {
    // Ten bytes: a stuffed zero after the first 0xFF, then RST0 and RST1 in sequence. With SOI
    // (2), a DRI segment (6), the scan header (10) and EOI (2) the expected end is 30.
    const std::vector<uint8_t> scanWithStuffing{0x11, 0xFF, 0x00, 0x22, 0xFF, 0xD0, 0x33, 0xFF, 0xD1, 0x44};
    constexpr uint64_t all = ~uint64_t(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        uint64_t end;
        // Stays 0 for rows whose structure broke while bytes remained, so a result of 1 with 0
        // here separates damage from truncation. A length of 0, for example, leads from the length
        // field at offset 4 back to offset 4, where 0x00 stands instead of a marker.
        uint64_t dataEnd = 0;
    } cases[] = {
        {"SOI EOI", bytesOf({0xFF, 0xD8, 0xFF, 0xD9}), 0, 4},
        {"no SOI", bytesOf({0xFF, 0xD9, 0xFF, 0xD9}), 2, 0},
        {"not a marker at all", bytesOf({0x00, 0xD8, 0xFF, 0xD9}), 2, 0},
        {"fill bytes between segments", bytesOf({0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD9}), 0, 6},
        {"fill bytes before SOI", bytesOf({0xFF, 0xFF, 0xD8, 0xFF, 0xD9}), 0, 5},
        {"cut between segments", Stream().soi().sof(0xC0, 8, 8, 8, 1).bytes, 1, 0, all},
        {"cut inside scan data", Stream().soi().scan({1, 2, 3, 4}).bytes, 1, 0, all},
        {"cut after SOI", bytesOf({0xFF, 0xD8}), 1, 0, all},
        {"cut in a fill-byte run", bytesOf({0xFF, 0xD8, 0xFF, 0xFF, 0xFF}), 1, 0, all},
        {"0xC8 is no marker", bytesOf({0xFF, 0xD8, 0xFF, 0xC8, 0x00, 0x04, 0xFF, 0xD9}), 1, 0},
        {"length field beyond the data", bytesOf({0xFF, 0xD8, 0xFF, 0xC4}), 1, 0, all},
        {"frame header beyond the data", bytesOf({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08}), 1, 0, all},
        {"APP id beyond the data", bytesOf({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E'}), 1, 0, all},
        {"length 0 lands on its own length field", bytesOf({0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xD9}), 1, 0},
        {"length beyond the data", Stream().soi().segmentWithLength(0xFE, 0xFFFF, "x").eoi().bytes, 1, 0, all},
        {"restart marker at top level is read with a length",
         Stream().soi().segmentWithLength(0xD3, 4, "ab").eoi().bytes, 0, 10},
        {"second SOI before any table starts the image", Stream().soi().segment(0xFE, "c").soi().eoi().bytes, 0, 11},
        {"second SOI after a table", Stream().soi().segment(0xDB, "q").soi().eoi().bytes, 2, 0},
        // Arithmetic-coded frames carry their conditioning tables in DAC.
        {"DAC is skipped", Stream().soi().segment(0xCC, "ab").eoi().bytes, 0, 10},
        {"DAC between scans", Stream().soi().scan({1, 2}).segment(0xCC, "ab").scan({3}).eoi().bytes, 0, 33},
        {"DNL", Stream().soi().segment(0xDC, "ab").eoi().bytes, 2, 0},
        {"DHP", Stream().soi().segment(0xDE, "ab").eoi().bytes, 2, 0},
        {"EXP", Stream().soi().segment(0xDF, "ab").eoi().bytes, 2, 0},
        {"scan with stuffing and restart markers",
         Stream().soi().segment(0xDD, std::string("\0\1", 2)).scan(scanWithStuffing).eoi().bytes, 0, 30},
        {"DHT inside scan data ends the scan",
         Stream().soi().scan({1, 2}).segment(0xC4, "tbl").scan({3}).eoi().bytes, 0, 34},
        {"fill byte before EOI in scan data", Stream().soi().scan({1, 2, 0xFF}).eoi().bytes, 0, 17},
        {"fill bytes before EOI in scan data", Stream().soi().scan({1, 0xFF, 0xFF, 0xFF}).eoi().bytes, 0, 18},
        {"fill bytes before a stuffed zero", Stream().soi().scan({1, 0xFF, 0xFF, 0x00, 2}).eoi().bytes, 0, 19},
        {"scan data ends in fill bytes", Stream().soi().scan({1, 0xFF, 0xFF}).bytes, 1, 0, all},
        {"scan data ends in one 0xFF", Stream().soi().scan({1, 2, 0xFF}).bytes, 1, 0, all},
        {"every other top-level segment is skipped",
         Stream().soi().segment(0xDB, "q").segment(0xDD, "ri").segment(0xE5, "app5").segment(0xF1, "j")
             .segment(0xF7, "s").segment(0xF8, "l").segment(0xFE, "comment").eoi().bytes, 0, 49},
        {"trailing junk after EOI", Stream().soi().eoi().raw(std::string(100, '\xFF')).bytes, 0, 4},
    };
    for (const Case& c : cases) {
        ParsedJpeg jpeg(c.bytes);
        EXPECT_EQ(jpeg.result, c.result) << c.name;
        EXPECT_EQ(jpeg.parser.getEndOffset(), c.end) << c.name;
        EXPECT_EQ(jpeg.parser.getDataEnd(), c.dataEnd == all ? c.bytes.size() : c.dataEnd) << c.name;
        // These streams carry no complete JFIF, Exif or MPF identifier, so the type must be
        // generic even when the walk was cut short. For refused data the type is left unchecked.
        if (c.result != 2) {
            EXPECT_EQ(jpeg.parser.getFileType(), uint32_t(ftGenericJPEG)) << c.name;
        }
    }
}

// A 0xFF in entropy-coded data is followed by a stuffed zero, the restart
// marker next in sequence or a marker that may follow a scan; any other byte
// ends the structure at that 0xFF, without EOI and with the data not run out.
TEST(JPEGParser, EntropyCodedDataEndsWhereAByteBreaksIt) {
    // The explicit length keeps the leading zero byte; built from the bare literal, the string
    // would end there and be empty. The two bytes are a big-endian restart interval of 1.
    const std::string interval("\0\1", 2);
    constexpr uint64_t scanData = 12;  // SOI and a scan header
    constexpr uint64_t afterDri = 18;  // SOI, DRI and a scan header
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        // For a result of 1 this is the 0xFF directly before the offending code, past any fill
        // bytes: in {1, 0xFF, 0xFF, 0xC0} the scan data starts at 12, the fill byte is at 13 and
        // the walk stops at 14.
        uint64_t stop;  // the end offset when result is 0
        bool anotherImage = false;
    } cases[] = {
        {"restart markers wrap after RST7",
         Stream().soi().segment(0xDD, interval)
             .scan({1, 0xFF, 0xD0, 0xFF, 0xD1, 0xFF, 0xD2, 0xFF, 0xD3, 0xFF, 0xD4, 0xFF, 0xD5, 0xFF, 0xD6, 0xFF,
                    0xD7, 0xFF, 0xD0, 2}).eoi().bytes,
         0, afterDri + 20 + 2},
        {"each scan starts again at RST0",
         Stream().soi().segment(0xDD, interval).scan({1, 0xFF, 0xD0, 2}).scan({3, 0xFF, 0xD0, 4}).eoi().bytes, 0,
         afterDri + 4 + 10 + 4 + 2},
        {"restart marker out of sequence", Stream().soi().segment(0xDD, interval).scan({1, 0xFF, 0xD1, 2}).eoi().bytes,
         1, afterDri + 1},
        {"restart marker without a restart interval", Stream().soi().scan({1, 0xFF, 0xD0, 2}).eoi().bytes, 1,
         scanData + 1},
        {"a byte that is no marker", Stream().soi().scan({1, 2, 0xFF, 0x01, 3}).eoi().bytes, 1, scanData + 2},
        {"a frame header after a scan", Stream().soi().scan({1, 0xFF, 0xFF, 0xC0, 0, 4, 0, 0}).eoi().bytes, 1,
         scanData + 2},
        {"another image's SOI", Stream().soi().scan({1, 2, 3}).soi().segment(0xDB, "q").eoi().bytes, 1, scanData + 3,
         true},
        {"a comment, tables and a second scan",
         Stream().soi().scan({1}).segment(0xFE, "c").segment(0xC4, "h").segment(0xDB, "q").scan({2}).eoi().bytes, 0,
         scanData + 1 + 5 + 5 + 5 + 10 + 1 + 2},
    };
    for (const Case& c : cases) {
        ParsedJpeg jpeg(c.bytes);
        EXPECT_EQ(jpeg.result, c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(jpeg.parser.getEndOffset(), c.stop) << c.name;
            continue;
        }
        EXPECT_EQ(jpeg.parser.getStopOffset(), c.stop) << c.name;
        // Zero says the walk was ended by the bytes it read and not by running out of them.
        EXPECT_EQ(jpeg.parser.getDataEnd(), 0u) << c.name;
        EXPECT_EQ(jpeg.parser.stoppedAtAnotherImage(), c.anotherImage) << c.name;
        EXPECT_GT(jpeg.parser.getScanCount(), 0u) << c.name;
    }
}

// Bytes that cannot be read stop the walk where it needed them: in scan data,
// inside a segment's header. A failure past the EOI's chunk changes nothing.
TEST(JPEGParser, UnreadableBytesEndTheDataWhereTheWalkNeedsThem) {
    // The layout is SOI at 0, the comment at 2 with its length field at 4 and payload at 6, the
    // scan header at 106, scan data from 116 to 3115, EOI at 3116, then 2000 bytes of junk.
    std::vector<uint8_t> scan(3000, 0x42);
    const std::vector<uint8_t> bytes = Stream().soi().segment(0xFE, std::string(100, 'c')).scan(scan).eoi().raw(
                                           std::string(2000, '\x11')).bytes;
    const uint64_t eoi = bytes.size() - 2002;
    struct Case {
        const char* name;
        // Offset of the one byte that cannot be read. In the last row it is 4616, while the EOI at
        // 3116 lies in the 512-byte chunk from 3072 to 3583, so the walk has finished before it
        // would need the failing chunk.
        uint64_t failing;
        int result;
        uint64_t dataEnd;
    } cases[] = {
        {"in scan data", 2000, 1, 2000},
        {"the comment's length field", 5, 1, 4},
        {"a chunk after the EOI", eoi + 1500, 0, 0},
    };
    for (const Case& c : cases) {
        FileInfTest::MemoryDataView view(bytes, 1, 512, false);
        view.failing.insert(c.failing);
        JPEGParser parser(&view, 0, ~uint64_t(0));
        EXPECT_EQ(parser.parse(Parser::pfEndOffset), c.result) << c.name;
        // Chunked reads fail as a whole: the data ends at most at the failure.
        EXPECT_LE(parser.getDataEnd(), c.dataEnd) << c.name;
        // Together with the check above this pins the end to the 512 offsets up to the expected
        // one: a failure at 2000 accepts 1489 to 2000. Where 0 is expected, only 0 passes.
        EXPECT_GT(parser.getDataEnd() + 512, c.dataEnd) << c.name;
        EXPECT_EQ(parser.getEndOffset(), c.result == 0 ? eoi + 2 : 0) << c.name;
    }
}

TEST(JPEGParser, UnexpectedMarkerIsLoggedWithNameAndPosition) {
    // Must exist before the parse below, which happens inside ParsedJpeg's constructor, or the
    // message would go out with nothing recording it.
    TiffTest::LogRecorder log;
    Stream s;
    // 2 + 2 + 2 + 36 = 42 = 0x2a. The DQT in between matters: with no table ahead of it, a second
    // SOI is accepted as the start of the image.
    s.soi().segment(0xDB, std::string(36, 'q')).soi();  // the second SOI lands at 0x2a
    ParsedJpeg jpeg(s.bytes);
    EXPECT_EQ(jpeg.result, 2);
    ASSERT_EQ(log.countContaining("Unexpected/Unhandled marker SOI (D8) at 0x2a"), 1);
    EXPECT_EQ(log.levels.back(), Log::llDebug);
}

// Exif outranks JFIF in either order. An MPF after Exif gives ftMPO, but one before it leaves the
// type at Exif although its offset is still recorded. An identifier in the wrong APP segment is
// ignored.
TEST(JPEGParser, SegmentOrderDecidesTheType) {
    struct Case {
        const char* name;
        Stream stream;
        uint32_t type;
        bool exif, jfif, mpf;
    } cases[] = {
        {"JFIF", Stream().soi().jfif(), ftJFIFJPEG, false, true, false},
        {"Exif", Stream().soi().exif(), ftExifJPEG, true, false, false},
        {"JFIF then Exif", Stream().soi().jfif().exif(), ftExifJPEG, true, true, false},
        {"Exif then JFIF", Stream().soi().exif().jfif(), ftExifJPEG, true, true, false},
        {"Exif then MPF", Stream().soi().exif().mpf(), ftMPO, true, false, true},
        {"MPF then Exif", Stream().soi().mpf().exif(), ftExifJPEG, true, false, true},
        {"APP1 that is not Exif", Stream().soi().segment(0xE1, "http://ns"), ftGenericJPEG, false, false, false},
        {"MPF needs its zero byte", Stream().soi().segment(0xE2, "MPFX...."), ftGenericJPEG, false, false, false},
        {"JFIF in APP1 counts for nothing", Stream().soi().segment(0xE1, "JFIF.."), ftGenericJPEG, false, false, false},
    };
    // Not const, because each stream gets its EOI here; without one the walk would return 1 and
    // the ASSERT would end the test.
    for (Case& c : cases) {
        c.stream.eoi();
        ParsedJpeg jpeg(c.stream.bytes);
        ASSERT_EQ(jpeg.result, 0) << c.name;
        EXPECT_EQ(jpeg.parser.getFileType(), c.type) << c.name;
        EXPECT_EQ(jpeg.parser.getExifOffset() != 0, c.exif) << c.name;
        EXPECT_EQ(jpeg.parser.getJFIFOffset() != 0, c.jfif) << c.name;
        EXPECT_EQ(jpeg.parser.getMPFOffset() != 0, c.mpf) << c.name;
    }
    ParsedJpeg positions(Stream().soi().jfif().exif().eoi().bytes);
    EXPECT_EQ(positions.parser.getJFIFOffset(), 2u);
    // Offsets point at the segment's marker: the JFIF segment at 2 takes 2 + 2 + 14 = 18 bytes, so
    // Exif starts at 20.
    EXPECT_EQ(positions.parser.getExifOffset(), 2u + 18);
}

TEST(JPEGParser, LastFrameHeaderGivesTheDimensions) {
    Stream s;
    // The two frame headers differ in every field, and the second must win. Bits per pixel is
    // precision times components: 12 * 1 here, 8 * 3 = 24 for the picture below.
    s.soi().sof(0xC0, 8, 120, 160, 3).sof(0xC2, 12, 1080, 1920, 1).scan({1}).eoi();
    ParsedJpeg jpeg(s.bytes);
    ASSERT_EQ(jpeg.result, 0);
    EXPECT_EQ(jpeg.parser.getWidth(), 1920u);
    EXPECT_EQ(jpeg.parser.getHeight(), 1080u);
    EXPECT_EQ(jpeg.parser.getBitsPerPixel(), 12u);
    // A thumbnail inside an APP segment is skipped with its segment.
    Stream thumbnail;
    // The embedded picture is complete, with its own 8 by 8 frame and EOI. A walk that went into
    // it would stop at that EOI and report a width of 8 instead of 800.
    thumbnail.soi().exif(Stream::minimal(8, 8).bytes).sof(0xC1, 8, 600, 800, 3).scan({1}).eoi();
    ParsedJpeg outer(thumbnail.bytes);
    EXPECT_EQ(outer.parser.getWidth(), 800u);
    EXPECT_EQ(outer.parser.getBitsPerPixel(), 24u);
}

// The stream opens with APP0. With the check off that is a valid first marker and offsets still
// count from the first byte; with it on, the same bytes are refused with 2.
TEST(JPEGParser, WithoutSOICheckTheWalkStartsAtTheFirstMarker) {
    Stream s;
    s.jfif().sof(0xC0, 8, 4, 4, 1).scan({9}).eoi();
    ParsedJpeg jpeg(s.bytes, false);
    EXPECT_FALSE(jpeg.parser.isSOIExpected());
    EXPECT_EQ(jpeg.result, 0);
    EXPECT_EQ(jpeg.parser.getEndOffset(), s.bytes.size());
    EXPECT_EQ(ParsedJpeg(s.bytes).result, 2);
}

TEST(JPEGParser, RangeInsideALargerView) {
    std::vector<uint8_t> data(300, 0x55);
    const std::vector<uint8_t> jpeg = Stream::minimal().bytes;
    data.insert(data.end(), jpeg.begin(), jpeg.end());
    data.resize(data.size() + 200, 0x66);
    FileInfTest::MemoryDataView view(data, 512, 4096);
    // Starts at 300, inside the first 512-byte block. The end offset is relative to this begin, so
    // it equals the JPEG's own length and not 300 plus that.
    JPEGParser parser(&view, 300, ~uint64_t(0));
    ASSERT_EQ(parser.parse(Parser::pfEndOffset), 0);
    EXPECT_EQ(parser.getEndOffset(), jpeg.size());
    // Parsing again starts from scratch.
    ASSERT_EQ(parser.parse(Parser::pfEndOffset), 0);
    EXPECT_EQ(parser.getEndOffset(), jpeg.size());
}

TEST(JPEGMarkers, NamesAndCodes) {
    struct Case {
        uint8_t code;
        const char* name;
    } cases[] = {
        {0xC0, "SOF0 (C0)"}, {0xC3, "SOF3 (C3)"}, {0xC4, "DHT (C4)"},   {0xC8, "??? (C8)"},  {0xCC, "DAC (CC)"},
        {0xCF, "SOF15 (CF)"}, {0xD0, "RST0 (D0)"}, {0xD7, "RST7 (D7)"}, {0xD8, "SOI (D8)"}, {0xD9, "EOI (D9)"},
        {0xDA, "SOS (DA)"},  {0xDB, "DQT (DB)"},  {0xDC, "DNL (DC)"},   {0xDD, "DRI (DD)"},  {0xDE, "DHP (DE)"},
        {0xDF, "EXP (DF)"},  {0xE0, "APP0 (E0)"}, {0xED, "APP13 (ED)"}, {0xF0, "JPG0 (F0)"}, {0xF6, "JPG6 (F6)"},
        {0xF7, "SOF48 (F7)"}, {0xF8, "LSE (F8)"}, {0xFD, "JPG13 (FD)"}, {0xFE, "COM (FE)"},  {0xFF, "??? (FF)"},
        {0x00, "??? (00)"},  {0xBF, "??? (BF)"},
    };
    for (const Case& c : cases) EXPECT_EQ(getJPEGMarkerName(c.code), c.name);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(isJPEGMarkerCode(uint8_t(code)), code >= 0xC0 && code <= 0xFE && code != 0xC8) << code;
}

}  // namespace

// The content analyzer hands parsers windows that start anywhere inside a
// granule of the block cache; the bulk reads over fill-byte runs must still
// stay inside one granule (the strict view refuses any that cross).
TEST(JPEGParser, FillRunsInAWindowWithAnUnalignedBegin) {
    struct Case {
        const char* name;
        std::vector<uint8_t> jpeg;
        uint64_t end;
    } cases[] = {
        {"fill bytes between segments", bytesOf({0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD9}), 6},
        {"fill bytes before EOI in scan data", Stream().soi().scan({1, 0xFF, 0xFF, 0xFF}).eoi().bytes, 18},
    };
    // Neither begin is a multiple of the 512-byte granule. From 300 a full 512-byte read would run
    // to 812, so a read over a fill run has to be clipped at 512.
    for (const uint64_t begin : {100u, 300u}) {
        for (const Case& c : cases) {
            std::vector<uint8_t> data(begin, 0x55);
            data.insert(data.end(), c.jpeg.begin(), c.jpeg.end());
            data.resize(2048, 0x66);
            FileInfTest::MemoryDataView view(data, 512, 512, true);
            JPEGParser parser(&view, begin, ~uint64_t(0));
            EXPECT_EQ(parser.parse(Parser::pfEndOffset), 0) << c.name << " at " << begin;
            EXPECT_EQ(parser.getEndOffset(), c.end) << c.name << " at " << begin;
        }
    }
}

// Scan data read chunk by chunk: stuffed zeros, restart markers, fill runs
// and the closing marker that straddle a chunk boundary, in windows with an
// aligned and unaligned begin, end where they end over a one-piece view.
TEST(JPEGParser, ScanDataAcrossChunkBoundaries) {
    std::vector<uint8_t> scan(200, 0x5A);
    // Offsets count within the scan data, which itself starts 18 bytes into the stream after SOI,
    // DRI and the scan header. RST0 comes before RST1, as the sequence rule demands; the longer
    // 0xFF runs are fill bytes ahead of a stuffed zero and of RST1.
    const std::vector<std::pair<size_t, std::vector<uint8_t>>> planted = {
        {31, {0xFF, 0x00}}, {63, {0xFF, 0xD0}}, {94, {0xFF, 0xFF, 0xFF, 0x00}}, {127, {0xFF, 0xFF, 0xD1}}};
    for (const auto& [at, bytes] : planted) std::copy(bytes.begin(), bytes.end(), scan.begin() + long(at));
    const std::vector<uint8_t> jpeg = Stream().soi().segment(0xDD, std::string("\0\4", 2)).scan(scan).eoi().bytes;
    const uint64_t expected = ParsedJpeg(jpeg).parser.getEndOffset();
    // Guards the reference value: a failed parse would give 0, and the loop would then compare
    // against a wrong end.
    ASSERT_EQ(expected, jpeg.size());
    // Every shift moves the planted runs across the 32-byte chunks' ends.
    for (uint64_t begin = 0; begin < 40; ++begin) {
        std::vector<uint8_t> data(begin, 0x55);
        data.insert(data.end(), jpeg.begin(), jpeg.end());
        data.resize(1024, 0x66);
        // Chunks of 32 bytes; other reads may cross them, as over the block cache.
        FileInfTest::MemoryDataView view(data, 32, 32, false);
        JPEGParser parser(&view, begin, ~uint64_t(0));
        EXPECT_EQ(parser.parse(Parser::pfEndOffset), 0) << "at " << begin;
        EXPECT_EQ(parser.getEndOffset(), expected) << "at " << begin;
    }
}
