// The EXIF reader and writer: tag rules on built EXIF blocks in both byte
// orders, damaged blocks, segment reading and writing, and the corpus
// compared with exiftool (fields, thumbnails, and EXIF blocks carried over
// into a new encode).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <variant>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicExif.h"
#include "imaging/codecs/PicIOFile.h"
#include "imaging/codecs/PicImageJPG.h"
#include "imaging/codecs/PicMemFile.h"
#include "testsupport/JpegMaker.h"

using namespace ImagingTest;
using PicImage::ExifSummary;
using PicImage::PicExif;

namespace {

// ---- Building TIFF blocks ----------------------------------------------

struct Entry {
    uint16_t tag;
    // The TIFF type code: 2 text, 3 a 16-bit and 4 a 32-bit integer, 5 an unsigned and 10 a signed
    // fraction, 7 raw bytes.
    uint16_t format;
    // Counts values, not bytes: one fraction has count 1 but 8 bytes. build() writes it as given
    // and never checks it against the value's size.
    uint32_t count;
    Bytes value;       // in the block's byte order; up to 4 bytes inline
    int linkTo = -1;   // a directory index: the value becomes its offset
};

// Directories refer to each other by their index in the vector given to build(), which turns the
// index into an offset. A next of -1 is written as 0, the end of the chain.
struct Directory {
    std::vector<Entry> entries;
    int next = -1;     // directory index of the next-directory link
};

// The helpers encode a value at once in this builder's byte order, and build() copies those bytes
// unchanged. Entries must therefore be built by a builder of the same order as the one that made
// them.
class TiffBuilder {
public:
    explicit TiffBuilder(bool bigEndian) : m_big(bigEndian) {}

    // Only the low 16 bits of v count. 0x0112 gives 01 12 in big-endian order and 12 01 in
    // little-endian order.
    Bytes u16(uint32_t v) const { return m_big ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
}
    // Big-endian puts the high half first, little-endian the low half, and u16 orders the bytes
    // inside each. Little-endian 0x00010203 becomes 03 02 01 00.
    Bytes u32(uint32_t v) const {
        Bytes hi = u16(v >> 16), lo = u16(v & 0xFFFF);
        Bytes out = m_big ? hi : lo;
        const Bytes& second = m_big ? lo : hi;
        out.insert(out.end(), second.begin(), second.end());
        return out;
    }
    // The numerator comes first in both byte orders; only the bytes inside each number change
    // places.
    Bytes rational(uint32_t n, uint32_t d) const {
        Bytes out = u32(n), more = u32(d);
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }
    Entry ascii(uint16_t tag, const std::string& text) const {
        Bytes value(text.begin(), text.end());
        // The terminating zero is part of the value and of its count, so "Make" is stored with
        // count 5 and no longer fits inline.
        value.push_back(0);
        return Entry{tag, 2, uint32_t(value.size()), value};
    }
    // Gives two bytes, which build() fills up with zeros behind them. A big-endian 6 is stored as
    // 00 06 00 00, so a reader must take the first two bytes and not the field as a 32-bit number.
    Entry shortValue(uint16_t tag, uint32_t v) const { return Entry{tag, 3, 1, u16(v)};
}
    Entry longValue(uint16_t tag, uint32_t v) const { return Entry{tag, 4, 1, u32(v)};
}
    Entry rationalValue(uint16_t tag, uint32_t n, uint32_t d) const { return Entry{tag, 5, 1, rational(n, d)};
}
    // The casts keep the two's complement bits, so -2 is stored as 0xFFFFFFFE and the reader has
    // to take it as signed.
    Entry srationalValue(uint16_t tag, int32_t n, int32_t d) const {
        return Entry{tag, 10, 1, rational(uint32_t(n), uint32_t(d))};
    }
    // The zero only fills the place: build() looks at linkTo before the value and writes the
    // offset of that directory instead.
    Entry link(uint16_t tag, int directory) const { return Entry{tag, 4, 1, u32(0), directory};
}

    // "Exif\0\0" + the TIFF block with the directories laid out in order
    // from offset 8, each followed by its out-of-line values.
    Bytes build(const std::vector<Directory>& dirs, uint32_t firstOffset = 8) const {
        // A first pass fixes every directory's offset, because links and next fields may point
        // forward to directories not yet written.
        std::vector<uint32_t> at(dirs.size());
        // Layout starts at 8, right behind the header, whatever firstOffset says. That argument
        // only changes the number written into the header, so a test can make the two disagree.
        uint32_t offset = 8;
        for (size_t i = 0; i < dirs.size(); ++i) {
            at[i] = offset;
            // Two bytes for the entry count, 12 for each entry and four for the next link. One
            // entry makes 18 bytes, so its out-of-line values start at 26. Values longer than four
            // bytes are then added, rounded up to an even size just as the second pass pads them;
            // if the two differed, all later offsets would be wrong.
            offset += 2 + 12 * uint32_t(dirs[i].entries.size()) + 4;
            for (const Entry& e : dirs[i].entries)
                if (e.value.size() > 4) offset += uint32_t(e.value.size() + (e.value.size() & 1));
        }
        Bytes tiff = m_big ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
        append(tiff, u16(42));
        append(tiff, u32(firstOffset));
        for (size_t i = 0; i < dirs.size(); ++i) {
            const Directory& d = dirs[i];
            Bytes data;
            // Must match the size sum of the first pass without the values: the place where this
            // directory's out-of-line data begins.
            uint32_t dataAt = at[i] + 2 + 12 * uint32_t(d.entries.size()) + 4;
            append(tiff, u16(uint32_t(d.entries.size())));
            for (const Entry& e : d.entries) {
                append(tiff, u16(e.tag));
                append(tiff, u16(e.format));
                append(tiff, u32(e.count));
                // Checked ahead of the size, since a link's own value is a four-byte zero and
                // would otherwise be written inline.
                if (e.linkTo >= 0) {
                    append(tiff, u32(at[size_t(e.linkTo)]));
                } else if (e.value.size() > 4) {
                    // The offset is taken before the value is appended, while data.size() still
                    // marks its start.
                    append(tiff, u32(dataAt + uint32_t(data.size())));
                    append(data, e.value);
                    // Keeps the next value on an even offset. The zero is not counted in the
                    // entry.
                    if (e.value.size() & 1) data.push_back(0);
                } else {
                    Bytes inline4 = e.value;
                    // Short values sit at the front of the four-byte field in both byte orders,
                    // with zeros after them.
                    inline4.resize(4, 0);
                    append(tiff, inline4);
                }
            }
            append(tiff, u32(d.next >= 0 ? at[size_t(d.next)] : 0));
            append(tiff, data);
        }
        // Offsets count from the byte order mark and not from this prefix, so TIFF offset n is
        // found at index n + 6 of the block.
        Bytes block = {'E', 'x', 'i', 'f', 0, 0};
        append(block, tiff);
        return block;
    }

    static void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

private:
    bool m_big;
};

// Parses a built block the way the JPEG reader hands it over.
struct Parsed {
    // PicExif is given this member's address, so it must be declared before exif, and a Parsed
    // must not be moved or copied once made.
    ExifSummary summary{};
    std::unique_ptr<PicExif> exif = std::make_unique<PicExif>(&summary);
    bool ok = false;
};

// Returns the result on the heap so that the summary's address stays put. The thumbnail pointer
// leads into the block, so the block has to outlive every use of it; taking a reference rules out
// a temporary.
std::unique_ptr<Parsed> parseBlock(Bytes& block) {
    auto parsed = std::make_unique<Parsed>();
    // The length is that of the JPEG segment, which counts its own two length bytes on top of the
    // payload.
    parsed->ok = parsed->exif->parseExifBlock(block.data(), uint32_t(block.size() + 2));
    return parsed;
}

// A decodable JPEG whose APP1 carries the block (and more segments).
Bytes jpegWithApp1(const Bytes& block, std::vector<std::pair<int, std::string>> more = {}) {
    TestSupport::JpegOptions options;
    options.width = 16;
    options.height = 16;
    // The EXIF segment goes in ahead of the extra ones.
    options.markers.push_back({0xE1, std::string(block.begin(), block.end())});
    for (auto& m : more) options.markers.push_back(m);
    return TestSupport::makeJpeg(options);
}

// The parameter chooses the byte order of the built block: true for big-endian.
class ExifByteOrderTest : public testing::TestWithParam<bool> {};

TEST_P(ExifByteOrderTest, TagTableFillsTheSummary) {
    TiffBuilder b(GetParam());
    Directory ifd0{{b.ascii(0x010F, "Maker Inc."), b.ascii(0x0110, "Model X-1000"), b.shortValue(0x0112, 6),
                    b.rationalValue(0x011A, 300, 1), b.rationalValue(0x011B, 150, 1), b.shortValue(0x0128, 3),
                    b.link(0x8769, 1)}};
    // This directory is reached only through the 0x8769 link of the first one. It mixes inline
    // values with ones stored behind the directory, so both ways of finding a value are used.
    Directory exif{{b.rationalValue(0x829A, 1, 250), b.rationalValue(0x829D, 28, 10), b.shortValue(0x8827, 1),
                    Entry{0x9000, 7, 4, {'0', '2', '3', '0'}}, b.ascii(0x9003, "2020:08:27 23:16:12"),
                    b.srationalValue(0x9204, -2, 3), b.shortValue(0x9207, 5), b.shortValue(0x9209, 0x19),
                    b.rationalValue(0x920A, 50, 1), b.longValue(0xA002, 4000), b.longValue(0xA003, 3000),
                    b.rationalValue(0xA20E, 2000, 1), b.shortValue(0xA210, 2)}};
    Bytes block = b.build({ifd0, exif});
    const auto p = parseBlock(block);
    ASSERT_TRUE(p->ok) << p->exif->lastError();
    const ExifSummary& s = p->summary;
    EXPECT_STREQ(s.cameraMake, "Maker Inc.");
    EXPECT_STREQ(s.cameraModel, "Model X-1000");
    EXPECT_EQ(s.orientation, 6);
    EXPECT_FLOAT_EQ(s.xResolution, 300);
    EXPECT_FLOAT_EQ(s.yResolution, 150);
    // Unit 3 is the centimetre, and the summary holds its length in inches: 1 / 2.54.
    EXPECT_FLOAT_EQ(s.resolutionUnit, 0.3937007874f);
    EXPECT_FLOAT_EQ(s.exposureTime, 0.004f);
    EXPECT_FLOAT_EQ(s.apertureFNumber, 2.8f);
    EXPECT_EQ(s.isoEquivalent, 200);  // a value below 50 is multiplied by 200
    EXPECT_STREQ(s.version, "0230");
    EXPECT_STREQ(s.dateTime, "2020:08:27 23:16:12");
    EXPECT_FLOAT_EQ(s.exposureBias, -2.0f / 3);
    EXPECT_EQ(s.meteringMode, 5);
    // The tag value 0x19 has its low bit set; the reader reports that as 1 and not the raw value.
    EXPECT_EQ(s.flashUsed, 1);
    EXPECT_FLOAT_EQ(s.focalLength, 50);
    // Image width times unit length over focal plane resolution: 4000 pixels at 2000 per inch,
    // unit 2 having factor 1, make 2.
    EXPECT_FLOAT_EQ(s.ccdWidth, 1.0f * 4000 / 2000);
}

// A big-endian block links to IFD1 with a 32-bit value: read as 16 bits it
// would be the high half, 0, and the thumbnail would never be found.
TEST_P(ExifByteOrderTest, NextDirectoryLinkReachesTheThumbnail) {
    TiffBuilder b(GetParam());
    const Bytes thumbnail = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
    // The second argument links to directory 1, the place where the thumbnail tags stand.
    Directory ifd0{{b.ascii(0x010F, "Maker")}, 1};
    Directory ifd1{{b.longValue(0x0201, 0), b.longValue(0x0202, uint32_t(thumbnail.size())),
                    b.rationalValue(0x011A, 72, 1)}};
    // The thumbnail bytes go behind everything: at the end of the TIFF block.
    const uint32_t thumbOffset = uint32_t(b.build({ifd0, ifd1}).size() - 6);
    // The same layout again with the real offset. The offset is an inline value, so filling it in
    // moves nothing and the measured size still holds.
    Bytes patched = b.build({ifd0, Directory{{b.longValue(0x0201, thumbOffset),
                                              b.longValue(0x0202, uint32_t(thumbnail.size())),
                                              b.rationalValue(0x011A, 72, 1)}}});
    TiffBuilder::append(patched, thumbnail);
    const auto p = parseBlock(patched);
    ASSERT_TRUE(p->ok) << p->exif->lastError();
    ASSERT_NE(p->summary.thumbnail, nullptr);
    // Compares contents through the pointer into patched, which must not be changed or freed
    // before this.
    EXPECT_EQ(Bytes(p->summary.thumbnail, p->summary.thumbnail + p->summary.thumbnailSize), thumbnail);
    EXPECT_FLOAT_EQ(p->summary.xResolution, 72);  // IFD1's value, read after IFD0's
}

// Runs every test of the suite once per byte order, with the order in the test's name.
INSTANTIATE_TEST_SUITE_P(Orders, ExifByteOrderTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BigEndian" : "LittleEndian");
                         });

// These tags hold base-2 logarithms. Shutter speed 5 means 2^-5 = 0.03125 seconds, and aperture 4
// means 2^(4/2) = f/4. In the last case the direct tags are present too and win: 0.01 and 8,
// although each stands ahead of its logarithmic counterpart.
TEST(PicExifTest, ApexValuesOnlyWithoutTheDirectOnes) {
    TiffBuilder b(false);
    struct Case {
        std::vector<Entry> entries;
        float exposure, fNumber;
    } cases[] = {
        {{b.srationalValue(0x9201, 5, 1)}, 0.03125f, 0},
        {{b.rationalValue(0x9202, 4, 1)}, 0, 4.0f},
        {{b.rationalValue(0x9205, 2, 1)}, 0, 2.0f},
        {{b.rationalValue(0x829A, 1, 100), b.srationalValue(0x9201, 5, 1), b.rationalValue(0x829D, 8, 1),
          b.rationalValue(0x9202, 4, 1)},
         0.01f, 8.0f},
    };
    for (Case& c : cases) {
        Bytes block = b.build({Directory{c.entries}});
        const auto p = parseBlock(block);
        ASSERT_TRUE(p->ok);
        // NEAR and not an exact match, as the results come from floating-point powers; a field
        // with no tag must stay 0.
        EXPECT_NEAR(p->summary.exposureTime, c.exposure, 1e-6);
        EXPECT_NEAR(p->summary.apertureFNumber, c.fNumber, 1e-5);
    }
}

TEST(PicExifTest, IsoAndResolutionUnitRules) {
    TiffBuilder b(true);
    const struct {
        uint32_t iso;
        int32_t expected;
    } isos[] = {{1, 200}, {49, 9800}, {50, 50}, {800, 800}};
    // The limit lies between 49 and 50: 49 becomes 49 * 200 = 9800, while 50 is taken as it is.
    for (const auto& c : isos) {
        Bytes block = b.build({Directory{{b.shortValue(0x8827, c.iso)}}});
        // The Parsed is a temporary that lives to the end of this statement, long enough to read
        // the field.
        EXPECT_EQ(parseBlock(block)->summary.isoEquivalent, c.expected) << c.iso;
    }
    const struct {
        uint32_t unit;
        float expected;
    } units[] = {{1, 1.0f}, {2, 1.0f}, {3, 0.3937007874f}, {4, 0.03937007874f}, {5, 0.00003937007874f}, {9, 0}};
    // Each factor is the unit's length in inches. Code 4 is a tenth of the centimetre of code 3,
    // code 5 a thousandth of code 4, and an unknown code such as 9 gives 0.
    for (const auto& c : units) {
        Bytes block = b.build({Directory{{b.shortValue(0x0128, c.unit)}}});
        EXPECT_FLOAT_EQ(parseBlock(block)->summary.resolutionUnit, c.expected) << c.unit;
    }
}

// Valid orientations are 1 to 8. A 9 leaves the field at 0 and sets the error text, yet the read
// returns true, so a text in lastError() does not by itself mean failure.
TEST(PicExifTest, OrientationOutsideRangeIsNotAFailure) {
    TiffBuilder b(false);
    const Bytes block = b.build({Directory{{b.shortValue(0x0112, 9)}}});
    const Bytes jpeg = jpegWithApp1(block);
    PicImage::PicMemFile file(const_cast<uint8_t*>(jpeg.data()), int32_t(jpeg.size()));
    ExifSummary summary{};
    PicExif exif(&summary);
    EXPECT_TRUE(exif.readSegments(&file, PicExif::ReadExif));
    EXPECT_TRUE(summary.isExif);
    EXPECT_EQ(summary.orientation, 0);
    EXPECT_STREQ(exif.lastError(), "Undefined rotation value");
    // The size, the colour flag and the process come from the JPEG's frame header and not from the
    // EXIF block, which holds only the orientation. 0xC0 is the baseline frame marker.
    EXPECT_EQ(summary.width, 16);
    EXPECT_EQ(summary.isColor, 1);
    EXPECT_EQ(summary.process, 0xC0);
}

// The first directory has only the offset and the second only the length. The two must come from
// one directory, so values left over from an earlier one are not paired up, and the block still
// parses as good.
TEST(PicExifTest, ThumbnailTagsInDifferentDirectoriesGiveNone) {
    TiffBuilder b(false);
    Directory ifd0{{b.longValue(0x0201, 8)}, 1};
    Directory ifd1{{b.longValue(0x0202, 4)}};
    Bytes block = b.build({ifd0, ifd1});
    const auto p = parseBlock(block);
    ASSERT_TRUE(p->ok);
    EXPECT_EQ(p->summary.thumbnail, nullptr);
}

TEST(PicExifTest, FirstDirectoryOffsetBelowEightStillReadsOffsetEight) {
    TiffBuilder b(false);
    // Both values point into the 8-byte header, where no directory can be. The builder lays the
    // directory out at 8 all the same, and that is where it must be found.
    for (uint32_t first : {0u, 4u}) {
        Bytes block = b.build({Directory{{b.ascii(0x010F, "Make")}}}, first);
        const auto p = parseBlock(block);
        EXPECT_TRUE(p->ok);
        EXPECT_STREQ(p->summary.cameraMake, "Make");
    }
}

TEST(PicExifTest, NestingStopsAtTheSixthLevel) {
    TiffBuilder b(false);
    std::vector<Directory> dirs;
    for (int level = 0; level < 6; ++level) {
        Directory d{{b.shortValue(0x9207, uint32_t(level + 1))}};
        // The link stands behind the value in the same directory, so a level's own value is read
        // before the one below it. Each deeper level then overwrites it, and the final value tells
        // how far the reader went.
        if (level < 5) d.entries.push_back(b.link(0x8769, level + 1));
        dirs.push_back(d);
    }
    Bytes block = b.build(dirs);
    const auto p = parseBlock(block);
    // Too deep a nesting sets the error text but does not fail the block: what was read down to
    // that point stays.
    EXPECT_TRUE(p->ok);
    EXPECT_EQ(p->summary.meteringMode, 5);  // level 4's value; level 5 never applied
    EXPECT_STREQ(p->exif->lastError(), "Maximum directory nesting exceeded (corrupt exif header)");
}

TEST(PicExifTest, DamagedBlocksFailWithTheirText) {
    TiffBuilder b(false);
    // The layout the positions below rely on: prefix at 0, byte order mark at 6, magic number at
    // 8, first offset at 10, entry count at 14, then the entry with tag at 16, format at 18, count
    // at 20 and value offset at 24.
    const Bytes good = b.build({Directory{{b.ascii(0x010F, "Some Make")}}});
    struct Case {
        const char* name;
        size_t at;  // byte to change inside the block
        uint8_t value;
        const char* error;
    } cases[] = {
        {"header", 4, 'x', "Incorrect Exif header"},
        {"alignment", 6, 'X', "Invalid Exif alignment marker."},
        {"magic", 8, 43, "Invalid Exif start (1)"},
        {"entryCount", 14, 200, "Illegally sized directory"},
        {"formatCode", 18, 13, "Illegal format code in EXIF dir"},
        {"valueOffset", 25, 0x70, "Illegal pointer offset value in EXIF."},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that just one byte differs from the good block.
        Bytes block = good;
        block[c.at] = c.value;
        const auto p = parseBlock(block);
        EXPECT_FALSE(p->ok) << c.name;
        EXPECT_STREQ(p->exif->lastError(), c.error) << c.name;
    }
    // A next link beyond the block.
    Bytes block = good;
    // Index 28: prefix, header, entry count and one entry come before the next link. The link
    // changes from 0 to 255, past the end of the 36-byte TIFF part.
    block[6 + 8 + 2 + 12] = 0xFF;
    const auto p = parseBlock(block);
    EXPECT_FALSE(p->ok);
    EXPECT_STREQ(p->exif->lastError(), "Illegal subdirectory link");
}

TEST(PicExifTest, EveryTruncationOfABlockIsSafe) {
    TiffBuilder b(true);
    // A linked directory, a next directory, out-of-line values and a thumbnail pair, so the cuts
    // fall into each kind of structure.
    Directory ifd0{{b.ascii(0x010F, "Truncated Make"), b.link(0x8769, 1)}, 2};
    Directory exif{{b.rationalValue(0x829A, 1, 60), Entry{0x9286, 7, 12, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i', ' ', ' '}}}};
    Directory ifd1{{b.longValue(0x0201, 8), b.longValue(0x0202, 4)}};
    const Bytes block = b.build({ifd0, exif, ifd1});
    // Runs from an empty block up to and including the whole one of 140 bytes.
    for (size_t keep = 0; keep <= block.size(); ++keep) {
        // A copy of exactly the kept bytes, so a read past them is an overflow.
        Bytes cut(block.begin(), block.begin() + long(keep));
        auto parsed = std::make_unique<Parsed>();
        // The return value is left unchecked, since some cuts may still parse. What matters is
        // that no read leaves the buffer, which a memory checker can report, and where the
        // thumbnail lies.
        parsed->exif->parseExifBlock(cut.data(), uint32_t(cut.size() + 2));
        // A thumbnail given out must lie wholly inside the kept bytes, whatever offset and length
        // the tags claim.
        if (parsed->summary.thumbnail) {
            EXPECT_GE(parsed->summary.thumbnail, cut.data());
            EXPECT_LE(parsed->summary.thumbnail + parsed->summary.thumbnailSize, cut.data() + cut.size());
        }
    }
}

// The first 8 bytes may name the character code. "ASCII" with three zeros is dropped, and trailing
// spaces are cut, down to an empty text if nothing else is there. A value without that code is
// taken whole from its first byte.
TEST(PicExifTest, UserCommentRules) {
    TiffBuilder b(false);
    const struct {
        Bytes value;
        const char* expected;
    } cases[] = {
        {{'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'e', 'l', 'l', 'o', ' ', ' '}, "Hello"},
        {{'A', 'S', 'C', 'I', 'I', 0, 0, 0, ' ', ' ', ' ', ' '}, ""},
        {{'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'}, "plain text"},
    };
    for (const auto& c : cases) {
        Bytes block = b.build({Directory{{Entry{0x9286, 7, uint32_t(c.value.size()), c.value}}}});
        EXPECT_STREQ(parseBlock(block)->summary.comments, c.expected);
    }
}

// Builds just enough for the segment reader: no tables or frame, so it is not a decodable picture.
// Payloads may have at most 65533 bytes, as the 16-bit length includes its own two bytes.
Bytes jpegStream(const std::vector<std::pair<int, Bytes>>& segments, bool withScan = true) {
    Bytes out = {0xFF, 0xD8};
    for (const auto& [marker, payload] : segments) {
        out.push_back(0xFF);
        out.push_back(uint8_t(marker));
        out.push_back(uint8_t((payload.size() + 2) >> 8));
        out.push_back(uint8_t(payload.size() + 2));
        out.insert(out.end(), payload.begin(), payload.end());
    }
    // A scan header with an empty payload, two bytes of scan data and the end marker.
    if (withScan) TiffBuilder::append(out, {0xFF, 0xDA, 0, 2, 0x11, 0x22, 0xFF, 0xD9});
    return out;
}

TEST(PicExifTest, CommentKeepsPrintablesAndJoinsCrLf) {
    // CR followed by LF becomes one newline and a tab stays. Other control characters, a lone CR
    // among them, turn into a question mark.
    const struct {
        Bytes payload;
        const char* expected;
    } cases[] = {{{'a', '\r', '\n', 'b', 0x01}, "a\nb?"}, {{'a', '\t', 'b', '\r'}, "a\tb?"}};
    for (const auto& c : cases) {
        Bytes stream = jpegStream({{0xFE, c.payload}, {0xFE, {'x'}}});
        PicImage::PicMemFile file(stream.data(), int32_t(stream.size()));
        ExifSummary summary{};
        PicExif exif(&summary);
        EXPECT_TRUE(exif.readSegments(&file, PicExif::ReadExif));
        EXPECT_STREQ(summary.comments, c.expected);
        EXPECT_EQ(exif.sectionCount(), 2);  // the first comment and SOS; the second comment dropped
    }
}

TEST(PicExifTest, SegmentReadingFailures) {
    // Each stream breaks at one point. "shortSegment" declares 16 bytes, 14 of them payload, but
    // has just 2. "lengthOne" is below the 2 bytes the length field itself takes. "padding" has
    // only fill bytes after the start marker. "eoi" ends before any scan. Failures without a text
    // are part of what is checked, and "sos" shows the smallest stream that passes.
    const struct {
        const char* name;
        Bytes stream;
        bool ok;
        const char* error;
    } cases[] = {
        {"noSoi", {0x00, 0xD8, 0xFF, 0xDA}, false, ""},
        {"endBeforeSos", {0xFF, 0xD8, 0xFF, 0xDB}, false, "invalid marker"},
        {"shortSegment", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x10, 1, 2}, false, "Premature end of file?"},
        {"lengthOne", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x01}, false, "invalid marker"},
        {"padding", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, ""},
        {"eoi", {0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x02}, false, ""},
        {"sos", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}, true, ""},
    };
    for (const auto& c : cases) {
        Bytes stream = c.stream;
        PicImage::PicMemFile file(stream.data(), int32_t(stream.size()));
        // Made without a summary to fill, so the reader has to work with its own.
        PicExif exif;
        EXPECT_EQ(exif.readSegments(&file, PicExif::ReadExif), c.ok) << c.name;
        EXPECT_STREQ(exif.lastError(), c.error) << c.name;
    }
    // Twenty small segments, each sound by itself: only their number makes the read fail.
    std::vector<std::pair<int, Bytes>> many(20, {0xE5, Bytes{1}});
    Bytes stream = jpegStream(many);
    PicImage::PicMemFile file(stream.data(), int32_t(stream.size()));
    PicExif exif;
    EXPECT_FALSE(exif.readSegments(&file, PicExif::ReadExif));
    EXPECT_STREQ(exif.lastError(), "Too many sections in jpg file");
}

// Walks the markers of a stream up to SOS.
std::vector<int> markersOf(const Bytes& jpeg) {
    std::vector<int> markers;
    // Skips the two-byte start marker, which has no length field.
    size_t at = 2;
    // Four bytes must remain, since the marker and its length are both read below.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const int marker = jpeg[at + 1];
        markers.push_back(marker);
        if (marker == 0xDA) break;
        // The length includes its own two bytes but not the marker's two. FF E0 00 10 therefore
        // advances by 2 + 16 = 18.
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return markers;
}

TEST(PicExifTest, EncodeCarriesTheExifBlockAndCommentOver) {
    TiffBuilder b(false);
    const Bytes block = b.build({Directory{{b.ascii(0x0110, "Carried Model")}}});
    const Bytes source = jpegWithApp1(block, {{0xFE, "a comment"}});
    PicImage::PicImageJPG codec;
    PicImage::PicMemFile in(const_cast<uint8_t*>(source.data()), int32_t(source.size()));
    // The codec keeps the segments it read here, and the Encode further down writes them again
    // from the same object.
    ASSERT_TRUE(codec.Decode(&in)) << codec.GetLastError();
    ASSERT_TRUE(codec.GetExifSummary().isExif);

    PicImage::PicMemFile out;
    out.OpenBuffer();
    ASSERT_TRUE(codec.Encode(&out)) << codec.GetLastError();
    const Bytes written(out.Buffer(false), out.Buffer(false) + out.Size());
    const std::vector<int> markers = markersOf(written);
    ASSERT_GE(markers.size(), 3u);
    EXPECT_EQ(markers[0], 0xE1);
    EXPECT_EQ(markers[1], 0xFE);
    // With an EXIF block carried over, no JFIF segment may be written next to it.
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE0), 0);
    EXPECT_EQ(markers.back(), 0xDA);
    // The APP1 bytes are the source's, unchanged.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), written.begin() + 6));

    PicImage::PicImage back;
    ASSERT_TRUE(back.DecodeMemory(written.data(), uint32_t(written.size()))) << back.GetLastError();
    EXPECT_EQ(back.GetWidth(), 16u);
}

TEST(PicExifTest, WritingNeedsTheWholeStream) {
    Bytes stream = jpegStream({{0xDB, {0, 1}}});
    PicImage::PicMemFile file(stream.data(), int32_t(stream.size()));
    PicExif exif;
    // ReadExif succeeds but stops at the scan header, so the image data needed for writing was
    // never taken in.
    ASSERT_TRUE(exif.readSegments(&file, PicExif::ReadExif));
    PicImage::PicMemFile out;
    out.OpenBuffer();
    EXPECT_FALSE(exif.writeSegments(&out));
    EXPECT_STREQ(exif.lastError(), "Can't write exif : didn't read all");

    // With the image read: the default JFIF segment goes in front.
    file.Seek(0, 0);
    PicExif whole;
    ASSERT_TRUE(whole.readSegments(&file, PicExif::ReadImage));
    ASSERT_TRUE(whole.writeSegments(&out));
    const Bytes written(out.Buffer(false), out.Buffer(false) + out.Size());
    EXPECT_EQ(markersOf(written), (std::vector<int>{0xE0, 0xDB, 0xDA}));
    // The difference is the JFIF segment: 2 marker bytes and 16 of length and payload. The match
    // also shows that the refused write above put nothing into out.
    EXPECT_EQ(written.size(), stream.size() + 18);
    // The start marker is left out of the source and the start marker plus JFIF segment, 2 + 18
    // bytes, out of the result. Everything else must be the same.
    EXPECT_TRUE(std::equal(stream.begin() + 2, stream.end(), written.begin() + 20));
}

// ---- exiftool as the oracle ----------------------------------------------

// Flat objects of `exiftool -j`: key to string or number.
using JsonValue = std::variant<std::string, double>;
using JsonObject = std::map<std::string, JsonValue>;

// Handles only what exiftool prints: one array of flat objects. It returns them in the order
// printed, which the tests rely on to pair them with their files.
std::vector<JsonObject> parseExiftoolJson(const Bytes& data) {
    std::vector<JsonObject> objects;
    const std::string text(data.begin(), data.end());
    size_t at = 0;
    auto skip = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    };
    // Expects at on the opening quote and leaves it just behind the closing one.
    auto string = [&] {
        std::string out;
        ++at;  // opening quote
        while (at < text.size() && text[at] != '"') {
            if (text[at] == '\\' && at + 1 < text.size()) {
                const char e = text[++at];
                if (e == 'u' && at + 4 < text.size()) {
                    out += char(std::stoi(text.substr(at + 1, 4), nullptr, 16));
                    at += 4;
                } else {
                    out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
            } else {
                out += text[at];
            }
            ++at;
        }
        ++at;
        return out;
    };
    while (at < text.size()) {
        skip();
        if (at >= text.size()) break;
        // Passes over the array's brackets and the commas between objects.
        if (text[at] != '{') {
            ++at;
            continue;
        }
        ++at;
        JsonObject object;
        for (;;) {
            skip();
            // Ends on the closing brace, or at the end of the text when the output was cut short.
            if (at >= text.size() || text[at] == '}') break;
            if (text[at] == ',') {
                ++at;
                continue;
            }
            const std::string key = string();
            skip();
            ++at;  // colon
            skip();
            if (text[at] == '"') {
                object[key] = string();
            } else if (text[at] == '[') {
                // A list: kept as its raw text.
                const size_t end = text.find(']', at);
                object[key] = text.substr(at, end - at + 1);
                at = end + 1;
            } else {
                // A bare token runs to the next comma, brace or line end. Words such as true make
                // stod throw and are kept as text.
                size_t end = at;
                while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != '\n') ++end;
                const std::string token = text.substr(at, end - at);
                try {
                    object[key] = std::stod(token);
                } catch (...) {
                    object[key] = token;
                }
                at = end;
            }
        }
        ++at;
        objects.push_back(object);
    }
    return objects;
}

// Cuts before it strips, as the cut itself may leave a space at the end: "AB CD" with limit 3
// becomes "AB " and then "AB".
std::string trimmed(std::string s, size_t limit) {
    if (s.size() > limit) s.resize(limit);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Gives nothing both for a missing key and for a value held as text, so a caller skips the
// comparison in either case.
std::optional<double> number(const JsonObject& o, const std::string& key) {
    auto it = o.find(key);
    if (it == o.end() || !std::holds_alternative<double>(it->second)) return std::nullopt;
    return std::get<double>(it->second);
}

// The counterpart of number(): a value printed without quotes as a number is held as a double and
// gives nothing here.
std::optional<std::string> text(const JsonObject& o, const std::string& key) {
    auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    if (std::holds_alternative<std::string>(it->second)) return std::get<std::string>(it->second);
    return std::nullopt;
}

struct DecodedSample {
    std::string path;
    // Owns the summary and the thumbnail bytes the tests look at, so a sample has to stay alive
    // while they are compared.
    std::unique_ptr<PicImage::PicImageJPG> codec;
};

// Returns one sample per path in the same order, even for a file that does not open or decode, so
// the callers can match them by index. The result of Decode is not looked at here; the callers go
// by isExif.
std::vector<DecodedSample> decodeSamples(const std::vector<std::string>& files) {
    std::vector<DecodedSample> out;
    for (const std::string& path : files) {
        DecodedSample sample{path, std::make_unique<PicImage::PicImageJPG>()};
        PicImage::PicIOFile file;
        if (file.Open(path.c_str(), "rb")) {
            sample.codec->SetHeaderOnly();
            sample.codec->Decode(&file);
        }
        out.push_back(std::move(sample));
    }
    return out;
}

std::string joined(const std::vector<std::string>& files) {
    std::string out;
    // Each path gets a space in front, so the result can be put right behind a command.
    for (const std::string& f : files) out += " " + quote(f);
    return out;
}

class ExiftoolOracleTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip inside SetUp also keeps the test body from running, so the bodies can count on
        // exiftool and at least one file.
        if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool missing (package libimage-exiftool-perl)";
        files = sampleJpegs();
        if (files.empty()) GTEST_SKIP() << "no sample JPEGs in " << corpusDir() << " or " << forensicsDir();
    }
    std::vector<std::string> files;
};

TEST_F(ExiftoolOracleTest, FieldsMatchExiftool) {
    // -n asks for raw numbers instead of descriptions, -j for JSON, and -G1 puts the group into
    // the key, as in "IFD0:Make".
    const std::vector<JsonObject> tags = parseExiftoolJson(runCommand(
        "exiftool -n -j -G1 -IFD0:Make -IFD0:Model -ExifIFD:DateTimeOriginal -IFD0:Orientation -IFD1:Orientation "
        "-IFD0:XResolution -IFD1:XResolution -IFD0:YResolution -IFD1:YResolution -IFD0:ResolutionUnit "
        "-IFD1:ResolutionUnit -ExifIFD:ExposureTime -ExifIFD:FNumber -ExifIFD:ISO -ExifIFD:Flash" +
        joined(files) + " 2>/dev/null"));
    ASSERT_EQ(tags.size(), files.size());
    const std::vector<DecodedSample> samples = decodeSamples(files);
    int compared = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const JsonObject& t = tags[i];
        // Makes sure both lists are in step before any field is compared.
        ASSERT_EQ(text(t, "SourceFile").value_or(""), files[i]);
        const ExifSummary& s = samples[i].codec->GetExifSummary();
        // One entry means only SourceFile.
        if (t.size() == 1) continue;  // none of the compared tags
        // Blocks our reader refuses (damaged or behind too many segments) are counted, not compared.
        if (!s.isExif) {
            std::printf("not read as EXIF: %s (%s)\n", files[i].c_str(), samples[i].codec->GetExif()->lastError());
            continue;
        }
        ++compared;
        // Both sides are cut to the same length and lose trailing spaces, so a name that the
        // summary holds shortened still compares equal.
        if (auto v = text(t, "IFD0:Make")) { EXPECT_EQ(trimmed(s.cameraMake, 31), trimmed(*v, 31)); }
        if (auto v = text(t, "IFD0:Model")) { EXPECT_EQ(trimmed(s.cameraModel, 39), trimmed(*v, 39)); }
        if (auto v = text(t, "ExifIFD:DateTimeOriginal")) { EXPECT_EQ(std::string(s.dateTime), trimmed(*v, 19)); }
        // IFD1 is read after IFD0: its values win where it has them.
        auto later = [&](const char* tag) {
            auto v = number(t, std::string("IFD1:") + tag);
            return v ? v : number(t, std::string("IFD0:") + tag);
        };
        // An orientation outside 1 to 8 is expected as 0, the rule the built blocks test as well.
        if (auto v = later("Orientation")) { EXPECT_EQ(s.orientation, *v >= 1 && *v <= 8 ? int(*v) : 0); }
        if (auto v = later("XResolution")) { EXPECT_NEAR(s.xResolution, *v, 1e-3 * *v); }
        if (auto v = later("YResolution")) { EXPECT_NEAR(s.yResolution, *v, 1e-3 * *v); }
        if (auto v = later("ResolutionUnit")) {
            const float factor = *v == 3 ? 0.3937007874f : 1.0f;
            // Only the inch and the centimetre are compared; for other codes in the samples
            // nothing is checked.
            if (*v == 2 || *v == 3) { EXPECT_FLOAT_EQ(s.resolutionUnit, factor); }
        }
        if (auto v = number(t, "ExifIFD:ExposureTime")) { EXPECT_NEAR(s.exposureTime, *v, 1e-4 * *v + 1e-9); }
        if (auto v = number(t, "ExifIFD:FNumber")) { EXPECT_NEAR(s.apertureFNumber, *v, 1e-3); }
        if (auto v = number(t, "ExifIFD:ISO")) { EXPECT_EQ(s.isoEquivalent, *v < 50 ? int(*v) * 200 : int(*v)); }
        // Any of the low three bits counts as flash used: 0x19 gives 1, while 0x18 gives 0.
        if (auto v = number(t, "ExifIFD:Flash")) { EXPECT_EQ(s.flashUsed, (int(*v) & 7) != 0 ? 1 : 0); }
    }
    std::printf("compared the EXIF fields of %d of %zu JPEGs with exiftool\n", compared, files.size());
    // Refused files and files without tags are skipped above, so without this bound a reader that
    // refused everything would pass.
    EXPECT_GT(compared, int(files.size()) / 2);
}

TEST_F(ExiftoolOracleTest, ThumbnailEqualsExiftools) {
    ScratchFolder folder;
    // Writes each thumbnail into the folder under its picture's name without the extension, which
    // is how the loop below finds it.
    runCommand("exiftool -q -q -b -IFD1:ThumbnailImage -W " + quote(folder / "%f.thumb") + joined(files) +
               " 2>/dev/null");
    const std::vector<DecodedSample> samples = decodeSamples(files);
    int compared = 0;
    for (const DecodedSample& sample : samples) {
        SCOPED_TRACE(sample.path);
        const std::string stem = std::filesystem::path(sample.path).stem().string();
        const Bytes expected = readFile(folder / (stem + ".thumb"));
        const ExifSummary& s = sample.codec->GetExifSummary();
        // A picture without a thumbnail has no output file, and readFile gives no bytes for a
        // missing one.
        if (expected.empty()) continue;
        if (!s.isExif) continue;  // counted by FieldsMatchExiftool
        ASSERT_NE(s.thumbnail, nullptr);
        EXPECT_TRUE(Bytes(s.thumbnail, s.thumbnail + s.thumbnailSize) == expected);
        ++compared;
    }
    std::printf("compared %d EXIF thumbnails with exiftool\n", compared);
    EXPECT_GT(compared, 0);
}

// Decodes and re-encodes each sample, then lets exiftool read both files. Our own reader has no
// part in the comparison, so a mistake it makes both ways cannot hide.
TEST_F(ExiftoolOracleTest, CarriedOverExifReadsTheSame) {
    ScratchFolder folder;
    std::vector<std::string> sources, copies;
    for (const std::string& path : files) {
        if (std::filesystem::file_size(path) > 4 * 1024 * 1024) continue;  // keeps the re-encodes quick
        PicImage::PicImageJPG codec;
        PicImage::PicIOFile in;
        ASSERT_TRUE(in.Open(path.c_str(), "rb"));
        codec.SetJpegScale(8);
        // The summary is asked for only after a successful decode; files that fail or have no EXIF
        // block are left out.
        if (!codec.Decode(&in) || !codec.GetExifSummary().isExif) continue;
        // Numbered names keep copies apart even when two samples in different folders have the
        // same name.
        const std::string copy = folder / (std::to_string(copies.size()) + ".jpg");
        PicImage::PicIOFile out;
        ASSERT_TRUE(out.Open(copy.c_str(), "w+b"));
        ASSERT_TRUE(codec.Encode(&out)) << path << ": " << codec.GetLastError();
        // Closed before exiftool runs, so that the whole file has been written out by then.
        ASSERT_TRUE(out.Close());
        // Both lists grow together and only for finished copies, so index i names a source and its
        // own copy.
        sources.push_back(path);
        copies.push_back(copy);
    }
    ASSERT_FALSE(sources.empty());
    const std::string command = "exiftool -n -j -G1 -EXIF:all ";
    const std::vector<JsonObject> before = parseExiftoolJson(runCommand(command + joined(sources) + " 2>/dev/null"));
    const std::vector<JsonObject> after = parseExiftoolJson(runCommand(command + joined(copies) + " 2>/dev/null"));
    ASSERT_EQ(before.size(), sources.size());
    ASSERT_EQ(after.size(), copies.size());
    size_t tagsCompared = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i]);
        JsonObject a = before[i], b = after[i];
        // exiftool gives the thumbnail's place in the file: the block moved, its value did not.
        for (JsonObject* o : {&a, &b}) {
            // The path differs between source and copy by design.
            o->erase("SourceFile");
            o->erase("IFD1:ThumbnailOffset");
        }
        tagsCompared += a.size();
        // Looks for tags lost or changed on the way; the loop over b then looks for tags that were
        // added.
        for (const auto& [key, value] : a) {
            auto it = b.find(key);
            EXPECT_TRUE(it != b.end() && it->second == value) << key;
        }
        for (const auto& [key, value] : b) EXPECT_TRUE(a.count(key)) << key;
    }
    // Two empty lists of tags would match as well, so at least one tag must have been compared.
    EXPECT_GT(tagsCompared, 0u);
    std::printf("carried the EXIF blocks of %zu JPEGs over (%zu tags compared)\n", sources.size(), tagsCompared);
}

}  // namespace
