// Hostile and huge inputs for the TIFF and JPEG parsers: each must finish with
// bounded work and stack, and must not wrap positions around 4 GiB.
#include <gtest/gtest.h>

#include <functional>

#include "FileTypeJPEG.h"
#include "FileTypeTIFF.h"
#include "JpegTestBuilder.h"
#include "TiffTestBuilder.h"
#include "TiffTestSupport.h"
#include "fileinf/ExifTransfer.h"
#include "fileinf/FileInfo.h"
#include "fileinf/JPEGParser.h"
#include "fileinf/TiffAnalyzer.h"

using namespace FileInf;
using namespace TiffTest;
using JpegTest::Stream;

namespace {

// Depth of nested structures (files) in the tree.
size_t nestingDepth(const TiffNode& node) {
    size_t deepest = 0;
    for (const auto& tag : node.getTags()) deepest = std::max(deepest, nestingDepth(*tag));
    for (const auto& ifd : node.getIFDs()) deepest = std::max(deepest, nestingDepth(*ifd));
    for (const auto& file : node.getFiles()) deepest = std::max(deepest, 1 + nestingDepth(*file));
    return deepest;
}

// Depth of IFDs below IFDs in the tree.
size_t ifdDepth(const TiffNode& node) {
    size_t deepest = 0;
    for (const auto& tag : node.getTags()) deepest = std::max(deepest, ifdDepth(*tag));
    for (const auto& ifd : node.getIFDs()) deepest = std::max(deepest, 1 + ifdDepth(*ifd));
    for (const auto& file : node.getFiles()) deepest = std::max(deepest, ifdDepth(*file));
    return deepest;
}

// Everything a handler does with a TIFF tree, on one parse.
void analyzeAndTransfer(ParsedTiff& tiff) {
    if (tiff.result == 2) return;
    TiffAnalyzer analyzer(tiff.parser);
    FileInfo info;
    transferExif(*tiff.parser.getRoot(), tiff.parser, info);
    (void)tiff.parser.getEndOffset();
}

TEST(TiffHostile, SelfReferencingOlympusMakerNote) {
    // The note's IFD holds a maker note at offset 0 relative to the note's own
    // origin: the note itself, again and again.
    Builder b;
    b.header(8).ifd(8, {raw(37500, 7, 64, 100)});
    b.putBytes(100, std::string("OLYMPUS\0II\x03\0", 12));
    Builder note;
    note.ifd(12, {raw(37500, 7, 64, 0)});
    for (size_t i = 12; i < note.size(); ++i) b.put8(100 + i, note.bytes()[i]);
    b.reserve(200);
    ParsedTiff tiff(b.bytes());
    ASSERT_NE(tiff.result, 2);
    EXPECT_EQ(nestingDepth(*tiff.parser.getRoot()), size_t(TiffParser::maxNesting));
    analyzeAndTransfer(tiff);
}

TEST(TiffHostile, SelfReferencingNikonAndEmbeddedExif) {
    // A Nikon note whose nested IFD holds a maker note that is the next note
    // right behind it, and so on to the end of 30 KB.
    Builder b;
    const size_t step = 36;
    b.header(8).ifd(8, {raw(37500, 7, 64, 64), raw(46, 7, 64, 40000)});
    for (size_t at = 64; at + step < 30000; at += step) {
        b.putBytes(at, std::string("Nikon\0\x02\x10\0\0II*\0\x08\0\0\0", 18));
        b.put16(at + 18, 1);                     // nested IFD at header + 8
        b.put16(at + 20, 37500);
        b.put16(at + 22, 7);
        b.put32(at + 24, 64);
        b.put32(at + 28, uint32_t(step - 10));  // relative to this note's header
        b.put32(at + 32, 0);
    }
    // Tag 46: an Exif JPEG whose TIFF has a tag 46 pointing back at itself.
    b.putBytes(40000, std::string("\xFF\xD8\xFF\xE1\x01\x00" "Exif\0\0", 12));
    Builder inner;
    inner.header(8).ifd(8, {raw(46, 7, 64, uint32_t(-12))});
    b.putBytes(40012, inner.bytes());
    b.reserve(65536);
    ParsedTiff tiff(b.bytes());
    ASSERT_NE(tiff.result, 2);
    EXPECT_EQ(nestingDepth(*tiff.parser.getRoot()), size_t(TiffParser::maxNesting));
    analyzeAndTransfer(tiff);
}

std::vector<uint8_t> deepChain(uint16_t pointerTag, size_t depth) {
    // IFD k at 8 + 18k with one entry pointing at IFD k + 1.
    Builder b;
    b.header(8);
    for (size_t k = 0; k < depth; ++k) {
        const size_t at = 8 + 18 * k;
        b.ifd(at, {pointer(pointerTag, uint32_t(at + 18))});
    }
    return b.bytes();
}

TEST(TiffHostile, TenThousandDeepPointerChains) {
    for (uint16_t tag : {uint16_t(330), uint16_t(34665), uint16_t(34954)}) {
        ParsedTiff tiff(deepChain(tag, 10000));
        ASSERT_NE(tiff.result, 2) << tag;
        EXPECT_EQ(tiff.result, 1) << tag;  // the part past the cap failed
        EXPECT_EQ(ifdDepth(*tiff.parser.getRoot()), size_t(TiffParser::maxIFDDepth)) << tag;
        analyzeAndTransfer(tiff);
    }
}

TEST(TiffHostile, LongMainChainStopsAtTheIfdBudget) {
    // 10,000 IFDs linked by their next links.
    Builder b;
    b.header(8);
    const size_t count = 10000;
    for (size_t k = 0; k < count; ++k) {
        const size_t at = 8 + 18 * k;
        b.ifd(at, {shorts(256, {uint64_t(k)})}, k + 1 < count ? uint32_t(at + 18) : 0);
    }
    LogRecorder log;
    ParsedTiff tiff(b.bytes());
    ASSERT_EQ(tiff.result, 0);
    EXPECT_EQ(tiff.parser.getRoot()->getIFDs().size(), size_t(TiffParser::maxIFDs));
    EXPECT_EQ(log.countContaining("didn't parse - Stopping file IFD list now"), 1);
    analyzeAndTransfer(tiff);
}

TEST(TiffHostile, HugeStripCountsAreBoundedByTheData) {
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        uint32_t stripsEnd;
    } cases[] = {
        {"largest valid count, tiny data", {raw(273, 4, TiffTag::maxValidCount, 100), raw(279, 4, TiffTag::maxValidCount, 200)}, 0},
        {"invalid count, 8-byte elements", {raw(273, 12, 0xFFFFFFFF, 100), raw(279, 12, 0xFFFFFFFF, 100), shorts(1, {1})}, 0},
        {"arrays running past the data", {raw(273, 4, 100000, 0x40), raw(279, 4, 100000, 0x40), shorts(1, {1})}, 0},
    };
    for (const Case& c : cases) {
        Builder b;
        b.header(8).ifd(8, c.tags);
        b.reserve(1024);
        ParsedTiff tiff(b.bytes());
        ASSERT_NE(tiff.result, 2) << c.name;
        // Only elements inside the data are read: at most 1 KiB of them.
        tiff.view->calls = 0;
        const uint32_t end = tiff.parser.getStripsEnd();
        EXPECT_LT(tiff.view->calls, 300) << c.name;
        if (c.stripsEnd) {
            EXPECT_EQ(end, c.stripsEnd) << c.name;
        }
        analyzeAndTransfer(tiff);
    }
}

TEST(TiffHostile, NestedHeaderPastFourGigabytesIsNotWrapped) {
    // An embedded Exif JPEG whose TIFF header would lie at 4 GiB + 4: with
    // 32-bit offsets it would wrap onto the outer header at 4.
    const uint64_t jpegAt = 0xFFFFFFF8;
    Builder outer;
    outer.header(8).ifd(8, {raw(46, 7, 64, uint32_t(jpegAt)), ascii(271, "Outer")});
    const std::vector<uint8_t> head = outer.bytes();
    const std::string app1("\xFF\xD8\xFF\xE1\x01\x00" "Exif\0\0", 12);
    Builder inner;
    inner.header(8).ifd(8, {ascii(271, "Inner")});
    const std::vector<uint8_t> innerBytes = inner.bytes();
    ProceduralView view(uint64_t(5) << 30, [&](uint64_t offset, uint8_t* out, uint32_t length) {
        std::memset(out, 0, length);
        overlay(head, 0, offset, out, length);
        overlay(std::vector<uint8_t>(app1.begin(), app1.end()), jpegAt, offset, out, length);
        overlay(innerBytes, jpegAt + 12, offset, out, length);
    });
    TiffParser parser(&view, 0);
    ASSERT_EQ(parser.parse(), 0);
    EXPECT_TRUE(parser.getRoot()->findTag(46, false)->getFiles().empty());
    FileInfo info;
    transferExif(*parser.getRoot(), parser, info);
    EXPECT_EQ(info.getDeviceBrand(), "Outer");
}

// A JPEG cut inside its scan data (or between segments), then erased flash.
std::vector<uint8_t> truncatedJpeg(bool insideScan) {
    Stream s;
    s.soi().jfif().sof(0xC0, 8, 480, 640, 3);
    if (insideScan) s.scan({0x12, 0x34, 0x56, 0x78});
    return s.bytes;
}

TEST(JpegHostile, TruncatedJpegFollowedBy256MiBOfErasedFlash) {
    for (bool insideScan : {true, false}) {
        const std::vector<uint8_t> head = truncatedJpeg(insideScan);
        ProceduralView view(uint64_t(256) << 20, [&](uint64_t offset, uint8_t* out, uint32_t length) {
            std::memset(out, 0xFF, length);
            overlay(head, 0, offset, out, length);
        });
        JPEGParser parser(&view, 0, ~uint64_t(0));
        EXPECT_EQ(parser.parse(Parser::pfAll), 1) << insideScan;
        // Bulk reads: 256 MiB in 64 KiB granules, not a read per byte.
        EXPECT_LT(view.reads, 20000u) << insideScan;

        view.reads = 0;
        FileInfo info;
        auto handler = FileTypeJPEG::create(&view, view.getSize(), &info);
        ASSERT_TRUE(handler->analyze());
        EXPECT_EQ(info.getElementText(fieEstimatedFileSize), "0");
        EXPECT_EQ(info.getElementText(fieResolution), "640x480");
        EXPECT_LT(view.reads, 20000u);
    }
}

TEST(JpegHostile, LongFillRunInsideScanDataBeforeEoi) {
    const std::vector<uint8_t> head = Stream().soi().sof(0xC0, 8, 8, 8, 1).scan({1, 2, 3}).bytes;
    const uint64_t runEnd = uint64_t(64) << 20;
    ProceduralView view(runEnd + 4096, [&](uint64_t offset, uint8_t* out, uint32_t length) {
        std::memset(out, 0xFF, length);
        overlay(head, 0, offset, out, length);
        overlay({0xD9, 0x00, 0x00}, runEnd, offset, out, length);
    });
    JPEGParser parser(&view, 0, ~uint64_t(0));
    ASSERT_EQ(parser.parse(Parser::pfEndOffset), 0);
    EXPECT_EQ(parser.getEndOffset(), runEnd + 1);
    EXPECT_LT(view.reads, 5000u);
}

// SOI, then APP3 segments of 65,537 bytes each (payload zeros), and an EOI
// at eoiAt, or none.
class FourGigabyteStream {
public:
    static constexpr uint64_t segment = 65537;
    explicit FourGigabyteStream(uint64_t eoiAt) : m_eoiAt(eoiAt) {}

    void generate(uint64_t offset, uint8_t* out, uint32_t length) const {
        std::memset(out, 0, length);
        overlay({0xFF, 0xD8}, 0, offset, out, length);
        const uint64_t first = offset < 2 ? 0 : (offset - 2) / segment;
        for (uint64_t k = first;; ++k) {
            const uint64_t at = 2 + k * segment;
            if (at >= offset + length || at >= m_eoiAt) break;
            overlay({0xFF, 0xE3, 0xFF, 0xFF}, at, offset, out, length);
        }
        overlay({0xFF, 0xD9}, m_eoiAt, offset, out, length);
    }

private:
    uint64_t m_eoiAt;
};

TEST(JpegHostile, WalkNearFourGigabytesInAFiveGigabyteView) {
    const uint64_t limit = uint64_t(1) << 32;
    // Last whole segment that ends before 4 GiB; its end is where EOI sits.
    const uint64_t segments = (limit - 2 - 2) / FourGigabyteStream::segment;
    const uint64_t eoiBelow = 2 + segments * FourGigabyteStream::segment;
    struct Case {
        const char* name;
        uint64_t eoiAt;
        int result;
        uint64_t end;
    } cases[] = {
        {"EOI just below 4 GiB", eoiBelow, 0, eoiBelow + 2},
        {"segments cross 4 GiB, EOI beyond", uint64_t(5) << 30 > limit + 100 ? limit + 100 : 0, 1, 0},
    };
    for (const Case& c : cases) {
        const FourGigabyteStream stream(c.eoiAt);
        ProceduralView view(uint64_t(5) << 30,
                            [&](uint64_t offset, uint8_t* out, uint32_t length) { stream.generate(offset, out, length); });
        JPEGParser parser(&view, 0, ~uint64_t(0));
        EXPECT_EQ(parser.parse(Parser::pfEndOffset), c.result) << c.name;
        EXPECT_EQ(parser.getEndOffset(), c.end) << c.name;
    }
}

}  // namespace
