// The TIFF analyzer: the path decision over camera makes and private tags, and
// the per-format size steps.
#include <gtest/gtest.h>

#include "JpegTestBuilder.h"
#include "TiffTestBuilder.h"
#include "TiffTestSupport.h"
#include "fileinf/FileTypes.h"
#include "fileinf/TiffAnalyzer.h"

using namespace FileInf;
using namespace TiffTest;

namespace {

// Builds small TIFF trees in memory, runs them through TiffAnalyzer and checks the type and size
// it reports. Most tests share one path: tiffWith or a bare Builder lays out the bytes, analyze()
// parses them and hands the parser to the analyzer, and the answers are copied into an Analysis
// that outlives both. The expected sizes follow from the layout: a strip at 0x200 with 0x100 bytes
// ends at 0x300, and data put behind that point tests the steps that extend the end. The last two
// fields come from the parser, so a test can compare a size with the parser's own offsets.
struct Analysis {
    int result = 2;
    bool identified = false, sizeComputed = false;
    FileType type = ftUnknown;
    uint32_t size = 0, end = 0, structureEnd = 0;
};

// Gets its answers by parsing first and constructing the analyzer over the finished parser. The
// analyzer refers to state inside the local ParsedTiff, so plain values are returned rather than
// the objects.
Analysis analyze(const std::vector<uint8_t>& bytes) {
    ParsedTiff tiff(bytes);
    Analysis a;
    a.result = tiff.result;
    // With result 2 the analyzer is not constructed and the defaults stay, so a caller that
    // compares the type sees ftUnknown.
    if (tiff.result == 2) return a;
    TiffAnalyzer analyzer(tiff.parser);
    a.identified = analyzer.isIdentified();
    a.sizeComputed = analyzer.isSizeComputed();
    // An invariant checked on each input that gets this far: valid means identified and size
    // computed together.
    EXPECT_EQ(analyzer.isValid(), a.identified && a.sizeComputed);
    a.type = analyzer.getFileType();
    a.size = analyzer.getSize();
    a.end = tiff.parser.getEndOffset();
    a.structureEnd = tiff.parser.getStructureEnd();
    return a;
}

// IFD0 at 8 with the tags; further chain IFDs at 0x400, 0x500, ...
Builder tiffWith(const std::vector<Tag>& tags, int ifdCount = 1, bool little = true) {
    Builder b(little);
    // IFD0's next pointer is 0x400 for a longer chain and 0 for a single IFD, which ends the
    // chain.
    b.header(8).ifd(8, tags, ifdCount > 1 ? 0x400 : 0);
    // With ifdCount 3, i = 1 writes the IFD at 0x400 pointing to 0x500, and i = 2 writes the one
    // at 0x500 with next pointer 0.
    for (int i = 1; i < ifdCount; ++i) b.ifd(0x300 + 0x100 * i, {shorts(254, {1})}, i + 1 < ifdCount ? 0x400 + 0x100 * i : 0);
    return b;
}

// Matching ignores case and surrounding blanks or tabs. Some makes match with more text behind
// them, while "Kodak Co" and "Sony Corp" do not and come back trimmed, in lower case, behind
// "UNHANDLED: ". The short and long Kodak names must stay distinct, because the path decision
// sends them to different types.
TEST(TiffAnalyzer, NormalizeMake) {
    struct Case {
        const char* make;
        const char* normalized;
    } cases[] = {
        {"  Canon  ", "Canon"},        {"CANON", "Canon"},           {"Canon Inc.", "Canon"},
        {"Kodak Co", "UNHANDLED: kodak co"}, {"KODAK", "Kodak"},    {"EASTMAN KODAK COMPANY", "Eastman Kodak Company"},
        {"NIKON CORPORATION", "Nikon"}, {"OLYMPUS IMAGING CORP.", "Olympus"}, {"SONY", "Sony"},
        {"Sony Corp", "UNHANDLED: sony corp"}, {"Phase One A/S", "Phase One"}, {"SEIKO EPSON CORP.", "Seiko"},
        {"Konica Minolta", "Konica Minolta"}, {"Minolta Co., Ltd.", "Minolta"}, {"Hasselblad", "Hasselblad"},
        {"SI0", "SI0"},                {"\tLeica Camera AG", "Leica"}, {"Mamiya-OP", "Mamiya"},
    };
    for (const Case& c : cases) EXPECT_EQ(TiffAnalyzer::normalizeMake(c.make), c.normalized) << c.make;
}

// Each row varies the make, the private tags or the number of chained IFDs. Neighbouring rows
// often differ in one input, so a changed rule shows up as one named row.
TEST(TiffAnalyzer, PathDecision) {
    // Strips and counts together stand for "has an image". Several makes change type on that
    // alone: the NRW row becomes NEF once both tags are there.
    const Tag strips = longs(273, {0x200});
    const Tag counts = longs(279, {16});
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        // The chain length is an input of the decision: the same make gives 3FR with one IFD and
        // FFF with two, or TIFF with one and SRF with two.
        int ifds;
        FileType type;
    } cases[] = {
        {"plain TIFF without make", {strips, counts}, 1, ftTIFF},
        {"DNG whatever the make", {ascii(271, "Canon"), shorts(50706, {1}), strips, counts}, 1, ftDNG},
        {"CR2", {ascii(271, "Canon"), shorts(50648, {1})}, 1, ftCR2},
        {"STI", {shorts(50453, {1})}, 1, ftSTI},
        {"ARW", {undefined(50740, "priv"), ascii(272, "DSLR-A100")}, 1, ftARW},
        {"SR2", {undefined(50740, "priv"), ascii(272, "DSC-R1")}, 1, ftSR2},
        {"Canon TIFF", {ascii(271, "Canon")}, 1, ftTIFF},
        {"KDC without image", {ascii(271, "EASTMAN KODAK COMPANY")}, 1, ftKDC},
        {"K25", {ascii(271, "EASTMAN KODAK COMPANY"), strips, counts, ascii(36867, "x"), ascii(305, "DC25 v1")}, 1, ftK25},
        {"KDC with image and date", {ascii(271, "EASTMAN KODAK COMPANY"), strips, counts, ascii(36867, "x")}, 1, ftKDC},
        {"KDC with image", {ascii(271, "EASTMAN KODAK COMPANY"), strips, counts}, 1, ftKDC},
        {"3FR", {ascii(271, "Hasselblad")}, 1, ft3FR},
        {"FFF", {ascii(271, "Hasselblad")}, 2, ftFFF},
        {"JVC", {ascii(271, "JVC")}, 1, ftTIFF},
        {"DCR", {ascii(271, "Kodak"), strips, counts, ascii(36867, "x")}, 1, ftDCR},
        {"Kodak TIFF", {ascii(271, "Kodak"), strips, counts}, 1, ftTIFF},
        {"Konica Minolta", {ascii(271, "Konica Minolta")}, 1, ftTIFF},
        {"MEF", {ascii(271, "Mamiya")}, 1, ftMEF},
        {"Minolta", {ascii(271, "Minolta")}, 1, ftTIFF},
        {"NRW", {ascii(271, "NIKON CORPORATION")}, 1, ftNRW},
        {"NEF", {ascii(271, "NIKON CORPORATION"), strips, counts}, 1, ftNEF},
        {"Nikon with two IFDs", {ascii(271, "NIKON CORPORATION"), strips, counts}, 2, ftTIFF},
        {"no make, 85FF", {strips, counts, shorts(34303, {1})}, 1, ftTIFF},
        {"MOS", {strips, counts, ascii(34310, "PKTS-data")}, 1, ftMOS},
        {"MOS reversed marker", {strips, counts, ascii(34310, "stkp")}, 1, ftMOS},
        {"no make, two IFDs", {shorts(1, {1})}, 2, ftTIFF},
        {"FFF without make", {shorts(1, {1})}, 3, ftFFF},
        {"Olympus", {ascii(271, "OLYMPUS OPTICAL CO.,LTD")}, 1, ftTIFF},
        {"PEF", {ascii(271, "PENTAX Corporation")}, 1, ftPEF},
        {"Phase One", {ascii(271, "Phase One")}, 1, ftTIFF},
        {"Samsung", {ascii(271, "SAMSUNG TECHWIN")}, 1, ftPEF},
        {"ERF", {ascii(271, "SEIKO EPSON CORP.")}, 1, ftERF},
        {"Sony one IFD", {ascii(271, "SONY")}, 1, ftTIFF},
        {"SRF", {ascii(271, "SONY")}, 2, ftSRF},
        {"unhandled make", {ascii(271, "Kodak Co")}, 1, ftTIFF},
        {"Leica leaves the table", {ascii(271, "Leica")}, 1, ftTIFF},
    };
    for (const Case& c : cases) {
        Builder b = tiffWith(c.tags, c.ifds);
        // The strip runs from 0x200 to 0x210, so data up to 0x300 holds it. Sizes are not checked
        // in this test.
        b.reserve(0x300);
        const Analysis a = analyze(b.bytes());
        // Result 2 would leave the default type, so the test stops here instead of comparing a
        // type that no analyzer gave.
        ASSERT_NE(a.result, 2) << c.name;
        EXPECT_TRUE(a.identified) << c.name;
        EXPECT_EQ(a.type, c.type) << c.name;
    }
}

// With tag 34954 leading to an IFD, the "PKTS" marker in 34310 no longer gives MOS by itself as it
// does in PathDecision. The second row adds 34303 and stays HDR; adding 34306 as well turns it
// into MOS.
TEST(TiffAnalyzer, PrivateSubIfdPointerLeadsToHdrAndMos) {
    struct Case {
        const char* name;
        std::vector<Tag> extra;
        FileType type;
    } cases[] = {
        {"HDR", {}, ftHDR},
        {"HDR with 85FF", {ascii(34310, "PKTS"), shorts(34303, {1})}, ftHDR},
        {"MOS with 85FF and 8602", {ascii(34310, "PKTS"), shorts(34303, {1}), shorts(34306, {1})}, ftMOS},
    };
    for (const Case& c : cases) {
        std::vector<Tag> tags{longs(273, {0x200}), longs(279, {16}), longs(34954, {0x600})};
        tags.insert(tags.end(), c.extra.begin(), c.extra.end());
        Builder b = tiffWith(tags);
        // The pointer value 0x600 has to meet a real directory, so one with a single entry is
        // placed there.
        b.ifd(0x600, {shorts(1, {1})});
        EXPECT_EQ(analyze(b.bytes()).type, c.type) << c.name;
    }
}

// Built big-endian, so the offsets and counts must be read in the file's byte order to arrive at
// the right size.
TEST(TiffAnalyzer, PlainTiffSizeIsTheEndOffset) {
    Builder b = tiffWith({longs(273, {0x200}), longs(279, {0x1000})}, 1, false);
    // The strip at 0x200 with 0x1000 bytes ends at 0x1200, exactly where the data ends, so nothing
    // is left behind it that could extend the size.
    b.reserve(0x1200);
    const Analysis a = analyze(b.bytes());
    ASSERT_TRUE(a.identified && a.sizeComputed);
    EXPECT_EQ(a.type, ftTIFF);
    EXPECT_EQ(a.size, 0x1200u);
}

// The four signature bytes pick the type here, without a make. The version 0310 row keeps its type
// ftRW2 although the result is not valid: its size needs tags that the row leaves out.
TEST(TiffAnalyzer, HeaderKinds) {
    struct Case {
        const char* name;
        // Held as std::string with an explicit length where the signature ends in a zero byte; a
        // plain C string would lose that fourth byte.
        std::string signature;
        std::vector<Tag> tags;
        FileType type;
        bool valid;
    } cases[] = {
        {"ORF IIRO", "IIRO", {shorts(1, {1})}, ftORF, true},
        {"ORF MMOR", "MMOR", {shorts(1, {1})}, ftORF, true},
        {"Panasonic version 0200", std::string("IIU\0", 4), {undefined(1, "0200")}, ftLeicaPanasonicRAW, true},
        {"Panasonic version 0310 without its tags", std::string("IIU\0", 4), {undefined(1, "0310")}, ftRW2, false},
        {"Panasonic without version", std::string("IIU\0", 4), {shorts(7, {1})}, ftLeicaPanasonicRAW, true},
    };
    for (const Case& c : cases) {
        // The first letter sets the byte order of the numbers written below, 'I' for little-endian
        // and otherwise big-endian, so that they agree with the signature.
        Builder b(c.signature[0] == 'I');
        b.putBytes(0, c.signature);
        // The signature takes bytes 0 to 3; the offset of the first IFD follows at 4, as in a
        // plain TIFF header.
        b.put32(4, 8);
        b.ifd(8, c.tags);
        const Analysis a = analyze(b.bytes());
        EXPECT_EQ(a.type, c.type) << c.name;
        EXPECT_EQ(a.identified && a.sizeComputed, c.valid) << c.name;
    }
}

TEST(TiffAnalyzer, TreeWithoutHeaderIsNotIdentified) {
    // Created before the parser and the analyzer, so that it is in place when the message is
    // logged.
    LogRecorder log;
    Builder b;
    b.ifd(12, {shorts(1, {1})});
    // The parser gets a bare pointer, so this owner has to stay alive as long as the parser and
    // the analyzer are used.
    auto view = memoryView(b.bytes());
    TiffParser parser(view.get(), 0);
    // The build has to succeed first; then the refusal below comes from the kind of header and not
    // from a broken tree.
    ASSERT_EQ(parser.build(thkNoHeader, 1, 12), 0);
    TiffAnalyzer analyzer(parser);
    EXPECT_FALSE(analyzer.isIdentified());
    EXPECT_FALSE(analyzer.isValid());
    EXPECT_EQ(log.countContaining("Unhandled signature type 1"), 1);
}

// The strips end at 0x300 and a trailer of 538324 bytes may follow. Its last 16 bytes, from 538308
// on, decide whether it counts towards the size.
TEST(TiffAnalyzer, PhaseOneTrailer) {
    for (bool marked : {true, false}) {
        Builder b = tiffWith({ascii(271, "Phase One"), longs(273, {0x200}), longs(279, {0x100})});
        b.reserve(0x300 + 538324);
        // 538308 + 15 is 538323, the last byte of the trailer. Without the '>' there the size
        // stays at 0x300.
        if (marked) b.put8(0x300 + 538308 + 15, '>');
        b.put8(0x300 + 538308 + 16, 1);  // bytes after the marker do not matter
        const Analysis a = analyze(b.bytes());
        ASSERT_TRUE(a.sizeComputed);
        EXPECT_EQ(a.size, marked ? 0x300u + 538324 : 0x300u);
    }
    Builder unmarked = tiffWith({ascii(271, "Phase One"), longs(273, {0x200}), longs(279, {0x100})});
    unmarked.reserve(0x300 + 538324);
    unmarked.put8(0x300 + 538308 + 15, '>');
    // The '>' is in place, but another of the 16 bytes is not zero. That is enough to reject the
    // trailer.
    unmarked.put8(0x300 + 538308 + 3, 1);
    EXPECT_EQ(analyze(unmarked.bytes()).size, 0x300u);
}

// The strip ends at 768. The first JPEG covers 773 to 804 and the second 807 to 838, so the end
// 838 is rounded up to 848.
TEST(TiffAnalyzer, CanonTiffTakesTwoTrailingJpegsRoundedTo16) {
    Builder b = tiffWith({ascii(271, "Canon"), longs(273, {0x200}), longs(279, {0x100})});
    const std::vector<uint8_t> jpeg = JpegTest::Stream::minimal().bytes;  // 31 bytes
    // The gaps of 5 and 3 bytes show that a JPEG need not start right where the previous data
    // ends.
    b.putBytes(0x300 + 5, jpeg);
    b.putBytes(0x300 + 5 + jpeg.size() + 3, jpeg);
    // Data goes on well past the second JPEG, so the expected size cannot come from simply taking
    // the end of the file.
    b.reserve(0x600);
    const Analysis a = analyze(b.bytes());
    ASSERT_TRUE(a.sizeComputed);
    const uint32_t secondEnd = uint32_t(0x300 + 5 + 2 * jpeg.size() + 3);
    EXPECT_EQ(a.size, (secondEnd + 15) / 16 * 16);
}

// An empty make gives the plain TIFF path and the other one the NEF path, since both have strips.
// Both must find the same marker.
TEST(TiffAnalyzer, MarkerSearchExtendsTiffAndNef) {
    for (const char* make : {"", "NIKON CORPORATION"}) {
        std::vector<Tag> tags{longs(273, {0x200}), longs(279, {0x100})};
        // The empty make adds no tag at all, which differs from a make tag with empty text.
        if (*make) tags.push_back(ascii(271, make));
        Builder b = tiffWith(tags);
        // The marker lies 4000 bytes behind the strip end and is 8 bytes long. The size includes
        // it, hence 4008.
        b.putBytes(0x300 + 4000, std::string("cbipcbbl"));
        b.reserve(0x300 + 40000);
        const Analysis a = analyze(b.bytes());
        EXPECT_EQ(a.size, 0x300u + 4008) << make;
    }
}

// The optional data starts at the strip end 0x300. Its first block is 28 bytes plus the stored
// length, 128 here; a second block directly behind it is followed up to the FF D9.
TEST(TiffAnalyzer, Cr2OptionalData) {
    struct Case {
        const char* name;
        bool second;
        uint32_t expected;  // relative to the end offset
    } cases[] = {
        {"one block", false, 28 + 100},
        {"second block then EOI", true, 28 + 100 + 50 + 2},
    };
    for (const Case& c : cases) {
        Builder b = tiffWith({ascii(271, "Canon"), shorts(50648, {1}), longs(273, {0x200}), longs(279, {0x100})});
        b.reserve(0x300);
        b.putBytes(0x300, std::string("CANON OPTIONAL DATA"));
        // The length is big-endian, 100 here, although the TIFF around it is little-endian.
        b.putBytes(0x300 + 24, std::vector<uint8_t>{0, 0, 0, 100});
        if (c.second) {
            b.putBytes(0x300 + 128, std::string("CANON OPTIONAL DATA"));
            // No length is written for the second block. The two end bytes sit 50 bytes into it,
            // so the data ends at 128 + 50 + 2 = 180.
            b.putBytes(0x300 + 128 + 50, std::vector<uint8_t>{0xFF, 0xD9});
        }
        // The bytes after the last block must not count, so the data runs on to 1000 bytes past
        // 0x300.
        b.reserve(0x300 + 1000);
        const Analysis a = analyze(b.bytes());
        ASSERT_EQ(a.type, ftCR2) << c.name;
        ASSERT_TRUE(a.sizeComputed) << c.name;
        EXPECT_EQ(a.size, 0x300 + c.expected) << c.name;
    }
}

// 0x300 + 28 + 0xFFFFFF00 is 0x10000021C. In 32 bits it would wrap to the plausible size 0x21C, so
// no size may be reported, while the type stays CR2.
TEST(TiffAnalyzer, Cr2LengthPastFourGigabytesIsNotComputed) {
    Builder b = tiffWith({ascii(271, "Canon"), shorts(50648, {1}), longs(273, {0x200}), longs(279, {0x100})});
    b.putBytes(0x300, std::string("CANON OPTIONAL DATA"));
    b.putBytes(0x300 + 24, std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00});
    b.reserve(0x400);
    const Analysis a = analyze(b.bytes());
    EXPECT_EQ(a.type, ftCR2);
    EXPECT_FALSE(a.sizeComputed);
}

// The two chained IFDs lead to SRF. The size is the end of the TIFF structure plus the byte count
// in tag 279; no strip offset is given, and without the count there is no size.
TEST(TiffAnalyzer, SrfSizeComesFromStripByteCounts) {
    Builder without = tiffWith({ascii(271, "SONY")}, 2);
    EXPECT_FALSE(analyze(without.bytes()).sizeComputed);
    Builder with = tiffWith({ascii(271, "SONY"), longs(279, {5000})}, 2);
    const Analysis a = analyze(with.bytes());
    ASSERT_EQ(a.type, ftSRF);
    ASSERT_TRUE(a.sizeComputed);
    EXPECT_EQ(a.size, a.structureEnd + 5000);
}

// An ARW whose SubIFDs tag is only a number and whose private block carries
// the raw data size at an offset the block's own header gives.
std::vector<uint8_t> sonyPrivateBlock(uint32_t skip, uint32_t value, const char* model, uint32_t base = 0x800) {
    // base goes into tag 330 and is later added to the value from the private block: 0x100000 +
    // 0x800 in the first case.
    Builder b = tiffWith({ascii(271, "SONY"), ascii(272, model), longs(330, {base}), longs(50740, {0x1000})});
    b.putBytes(0x1000, std::vector<uint8_t>{0x00, 0x4D, 0x52, 0x49});
    // skip counts from its own position, not from the block start: with skip 16 the value lies at
    // 0x1014.
    b.put32(0x1004, skip);
    b.reserve(0x1000 + 512);
    // Keeps the builder from growing to gigabytes for a huge skip. The value is then simply not
    // written, which is what the "value outside the data" case wants.
    if (0x1004 + uint64_t(skip) + 4 <= 0x10000) b.put32(0x1004 + skip, value);
    return b.bytes();
}

// The size is the value plus the SubIFDs number. For the A380 row 0x100801 is rounded up to
// 0x108000. A sum of 0x10000800 is over the 256 MiB limit, and a sum of 4 would end inside the
// TIFF structure itself, so both give no size.
TEST(TiffAnalyzer, SonySteps) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool computed;
        uint32_t size;
    } cases[] = {
        {"value inside the 512 bytes", sonyPrivateBlock(16, 0x100000, "DSLR-A100"), true, 0x100000 + 0x800},
        {"value past the 512 bytes is read from the view", sonyPrivateBlock(4000, 0x200000, "DSLR-A100"), true,
         0x200000 + 0x800},
        {"A380 rounds to 32 KiB", sonyPrivateBlock(16, 0x100001, "DSLR-A380"), true, 0x108000},
        {"sum above 256 MiB", sonyPrivateBlock(16, 0x10000000, "DSLR-A100"), false, 0},
        {"value outside the data", sonyPrivateBlock(0x7FFFFFF0, 1, "DSLR-A100"), false, 0},
        {"sum before the structure end", sonyPrivateBlock(16, 0, "DSLR-A100", 4), false, 0},
    };
    for (const Case& c : cases) {
        const Analysis a = analyze(c.bytes);
        ASSERT_EQ(a.type, ftARW) << c.name;
        EXPECT_EQ(a.sizeComputed, c.computed) << c.name;
        // Rows without a computed size carry 0 as a filler, which is not compared.
        if (c.computed) {
            EXPECT_EQ(a.size, c.size) << c.name;
        }
    }

    // Tag 50740 points to 0x1000, but the block there lacks the four leading bytes that
    // sonyPrivateBlock writes, so its content is not used.
    Builder unmarked = tiffWith({ascii(272, "DSLR-A100"), longs(330, {0x800}), longs(50740, {0x1000})});
    unmarked.reserve(0x1400);
    EXPECT_FALSE(analyze(unmarked.bytes()).sizeComputed);
    // Without tag 330 there is no number to add to.
    Builder noSubIfds = tiffWith({ascii(272, "DSLR-A100"), longs(50740, {0x1000})});
    EXPECT_FALSE(analyze(noSubIfds.bytes()).sizeComputed);
    // One byte in tag 50740 is too short to hold an offset.
    Builder shortPointer = tiffWith({ascii(272, "DSLR-A100"), longs(330, {0x800}), undefined(50740, "p")});
    EXPECT_FALSE(analyze(shortPointer.bytes()).sizeComputed);
}

// Here tag 330 leads to a real IFD, unlike in sonyPrivateBlock. Its strip at 0x2000 with 0x3000
// bytes gives the end 0x5000.
TEST(TiffAnalyzer, SonyWithReadSubIfdUsesTheStripsEnd) {
    Builder b = tiffWith({ascii(272, "DSLR-A700"), longs(330, {0x600}), undefined(50740, "\0\0\0\0")});
    b.ifd(0x600, {longs(273, {0x2000}), longs(279, {0x3000})});
    b.reserve(0x5000);
    const Analysis a = analyze(b.bytes());
    ASSERT_EQ(a.type, ftARW);
    ASSERT_TRUE(a.sizeComputed);
    EXPECT_EQ(a.size, 0x5000u);
}

// Version 3: 4000 * 3000 * 8 / 7 is 13714285, rounded up to 838 blocks of 16 KiB and only then
// moved by the offset in tag 280. Version 2 with compression 3 takes 4/7 of the byte count: 2048 +
// 4000 = 6048 becomes 6144 in 512-byte steps, and stays 6048 for the LX2 row.
TEST(TiffAnalyzer, PanasonicSizes) {
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        bool computed;
        uint64_t size;  // 0: the end offset
    } cases[] = {
        {"version 3", {undefined(1, "0310"), shorts(2, {4000}), shorts(3, {3000}), longs(280, {0x1000})}, true,
         (uint64_t(4000) * 3000 * 8 / 7 + 16383) / 16384 * 16384 + 0x1000},
        {"version 3 beyond 32 bits", {undefined(1, "0310"), longs(2, {65535}), longs(3, {65535}), longs(280, {0x1000})},
         false, 0},
        {"version 3 before the structure end", {undefined(1, "0310"), shorts(2, {0}), shorts(3, {0}), longs(280, {4})},
         false, 0},
        {"version 2", {undefined(1, "0200"), shorts(45, {3}), longs(273, {0x800}), longs(279, {7000})}, true,
         (0x800 + 4000 + 511) / 512 * 512},
        {"version 2 of an LX2 is not rounded",
         {undefined(1, "0200"), shorts(45, {3}), longs(273, {0x800}), longs(279, {7001}), ascii(272, "DMC-LX2")}, true,
         0x800 + 4000},
        {"version 2 with another compression", {undefined(1, "0200"), shorts(45, {1}), longs(273, {0x800})}, true, 0},
        {"version 1", {undefined(1, "0100"), longs(273, {0x800}), longs(279, {10})}, true, 0},
    };
    for (const Case& c : cases) {
        Builder b;
        b.putBytes(0, std::string("IIU\0", 4));
        b.put32(4, 8);
        b.ifd(8, c.tags);
        const Analysis a = analyze(b.bytes());
        EXPECT_EQ(a.sizeComputed, c.computed) << c.name;
        if (c.computed) {
            // A size of 0 in a computed row falls back to the parser's end offset, so the row need
            // not know where the structure ends.
            EXPECT_EQ(a.size, c.size ? c.size : a.end) << c.name;
        }
    }
}

// The two strips span 0x2800 bytes from 0x1000, which rounds up to 0x3000 and gives the end
// 0x4000. The SP row adds another 4096. A one-letter model must fall through to the end offset
// like an unknown one.
TEST(TiffAnalyzer, OrfSizes) {
    struct Case {
        const char* name;
        const char* model;
        const char* software;
        uint32_t expected;  // 0: the end offset
    } cases[] = {
        {"SP model", "SP350", "", 0x1000 + 0x3000 + 4096},
        {"C...Z model", "C5060WZ", "v5.0", 0x1000 + 0x3000},
        {"other model", "E-300", "", 0},
        {"short model", "S", "", 0},
    };
    for (const Case& c : cases) {
        Builder b;
        b.putBytes(0, "IIRO");
        b.put32(4, 8);
        // Strip 0 at 0x1000 ends at 0x3800; rounded from 0x1000 in 4 KiB steps.
        b.ifd(8, {ascii(272, c.model), ascii(305, c.software), longs(273, {0x1000, 0x2000}), longs(279, {0x1000, 0x1800})});
        b.reserve(0x3800);
        const Analysis a = analyze(b.bytes());
        ASSERT_EQ(a.type, ftORF) << c.name;
        ASSERT_TRUE(a.sizeComputed) << c.name;
        EXPECT_EQ(a.size, c.expected ? c.expected : a.end) << c.name;
    }

    Builder before;
    before.putBytes(0, "IIRO");
    before.put32(4, 8);
    // Strip counts that do not pair up leave the end before the raw data.
    before.ifd(8, {ascii(272, "SP500"), longs(273, {0x9000, 0x9100}), longs(279, {0})});
    EXPECT_FALSE(analyze(before.bytes()).sizeComputed);
}

// 1000 bytes fill two blocks of 512, and 8 more blocks of padding follow: 0x800 + 5120 = 0x1C00.
// The result may lie past the end of the data, which stops at 0x800 + 1000.
TEST(TiffAnalyzer, DcrPadsTheLargestKodakStrip) {
    Builder b = tiffWith({ascii(271, "Kodak"), ascii(36867, "x"), longs(273, {0x800}), longs(279, {1000}),
                          shorts(259, {65000})});
    b.reserve(0x800 + 1000);
    const Analysis a = analyze(b.bytes());
    ASSERT_EQ(a.type, ftDCR);
    EXPECT_EQ(a.size, 0x800u + (2 + 8) * 512);
}

TEST(TiffAnalyzer, DcrPaddingPastFourGigabytesIsNotComputed) {
    // 0xFFFFF000 + 0x1000 fits in 32 bits; the padding of 8 blocks does not.
    Builder b = tiffWith({ascii(271, "Kodak"), ascii(36867, "x"), longs(273, {0xFFFFF000}), longs(279, {0x1000}),
                          shorts(259, {65000})});
    const Analysis a = analyze(b.bytes());
    ASSERT_EQ(a.type, ftDCR);
    EXPECT_FALSE(a.sizeComputed);
}

// The value 0x300 is written raw into the entry and no strip array is placed there. The expected
// size takes that number as an offset and ends 3 bytes after it.
TEST(TiffAnalyzer, KdcTakesTheStripArrayCandidate) {
    Builder b = tiffWith({ascii(271, "EASTMAN KODAK COMPANY"), raw(273, 4, 3, 0x300), shorts(279, {3})});
    b.reserve(0x400);
    const Analysis a = analyze(b.bytes());
    ASSERT_EQ(a.type, ftKDC);
    EXPECT_EQ(a.size, 0x303u);
}

TEST(TiffAnalyzer, ThreeFrEndsWithItsJpegOrPaddedEoi) {
    const std::vector<uint8_t> jpeg = JpegTest::Stream::minimal().bytes;
    // The JPEG at 0x800 is 31 bytes long, so its end 2079 rounds up to 2560 in 512-byte steps.
    Builder parsed = tiffWith({ascii(271, "Hasselblad"), longs(273, {0x800}), longs(279, {jpeg.size()}), shorts(259, {7})});
    parsed.putBytes(0x800, jpeg);
    parsed.reserve(0x1000);
    EXPECT_EQ(analyze(parsed.bytes()).size, (0x800 + jpeg.size() + 511) / 512 * 512);

    Builder padded = tiffWith({ascii(271, "Hasselblad"), longs(273, {0x800}), longs(279, {0x400}), shorts(259, {7})});
    // Starts like a JPEG but does not parse as one, so the end has to come from the FF D9 with FF
    // padding at 0x900. The result 0x1000 lies past the strip end.
    padded.putBytes(0x800, std::vector<uint8_t>{0xFF, 0xD8, 0x00});
    padded.putBytes(0x900, std::vector<uint8_t>{0xFF, 0xD9, 0xFF, 0xFF, 0xFF, 0xFF});
    padded.reserve(0x1000);
    EXPECT_EQ(analyze(padded.bytes()).size, 0x1000u);

    // No JPEG start at 0x800, so the strip end 0x800 + 0x400 stands.
    Builder plain = tiffWith({ascii(271, "Hasselblad"), longs(273, {0x800}), longs(279, {0x400}), shorts(259, {7})});
    plain.reserve(0x1000);
    EXPECT_EQ(analyze(plain.bytes()).size, 0xC00u);
}

// The size ends with the first JPEG, 768 + 100 + 31 = 899, without rounding. The second JPEG at
// 200 must stay outside, in contrast to the two that the Canon TIFF takes.
TEST(TiffAnalyzer, DngTakesOneTrailingJpeg) {
    const std::vector<uint8_t> jpeg = JpegTest::Stream::minimal().bytes;
    Builder b = tiffWith({shorts(50706, {1}), longs(273, {0x200}), longs(279, {0x100})});
    b.putBytes(0x300 + 100, jpeg);
    b.putBytes(0x300 + 200, jpeg);
    b.reserve(0x600);
    EXPECT_EQ(analyze(b.bytes()).size, 0x300 + 100 + jpeg.size());
}

}  // namespace
