// The TIFF parser: header kinds, IFD chains, pointer tags, maker notes,
// embedded Exif, extents and the tag value accessors.
#include <gtest/gtest.h>

#include <thread>

#include "TiffTestBuilder.h"
#include "TiffTestSupport.h"
#include "fileinf/TiffParser.h"

using namespace FileInf;
using namespace TiffTest;

namespace {

std::string textOf(TiffParser& parser, uint16_t id) {
    const TiffTag* tag = parser.getRoot() ? parser.getRoot()->findTag(id, true) : nullptr;
    std::string text;
    if (!tag || !tag->getString(parser, 256, text)) return "<none>";
    return text;
}

// Unlike textOf() this uses the root unchecked, so call it only after the result has been
// asserted. A missing or unreadable tag records a failure and returns 0.
uint32_t uintOf(TiffParser& parser, uint16_t id) {
    const TiffTag* tag = parser.getRoot()->findTag(id, true);
    uint32_t value = 0;
    EXPECT_TRUE(tag && tag->getUInt(parser, value)) << "tag " << id;
    return value;
}

// The parameter goes straight to Builder: true builds the file little-endian, false big-endian.
class ByteOrders : public ::testing::TestWithParam<bool> {};

TEST_P(ByteOrders, SingleIfdEndsAfterItsZeroLink) {
    Builder b(GetParam());
    b.header(8).ifd(8, {shorts(256, {640}), shorts(257, {480}), longs(258, {8})});
    ParsedTiff tiff(b.bytes());

    ASSERT_EQ(tiff.result, 0);
    EXPECT_EQ(tiff.parser.getByteOrder(), GetParam() ? 1u : 2u);
    const TiffFile* root = tiff.parser.getRoot();
    EXPECT_EQ(root->getHeaderKind(), GetParam() ? thkII : thkMM);
    ASSERT_EQ(root->getIFDs().size(), 1u);
    EXPECT_EQ(root->getIFDs()[0]->getTags().size(), 3u);
    // The entry count takes 2 bytes at 8 and three 12-byte entries fill 10 to 46, so the zero link
    // starts at 46. The structure end stops at that link, while the end offset includes its 4
    // bytes: 50.
    EXPECT_EQ(tiff.parser.getLastZeroLink(), 46u);
    EXPECT_EQ(tiff.parser.getStructureEnd(), 46u);
    EXPECT_EQ(tiff.parser.getEndOffset(), 50u);
    EXPECT_EQ(uintOf(tiff.parser, 256), 640u);
    EXPECT_EQ(uintOf(tiff.parser, 257), 480u);
}

TEST_P(ByteOrders, ChainAndSubIfdsAreWalkedWithTheirValues) {
    Builder b(GetParam());
    b.header(8);
    // Out-of-line values follow their IFD's link. This IFD ends at 50 and the 11 bytes of text end
    // at 61, so they stay clear of the IFD at 100. Keep such gaps when entries are added.
    b.ifd(8, {ascii(271, "Maker Inc."), pointer(330, 200), pointer(34665, 300)}, 100);
    b.ifd(100, {shorts(256, {160}), longs(513, {1000}), longs(514, {24})});
    b.ifd(200, {longs(256, {4000}), ascii(305, "sub-ifd software")});
    b.ifd(300, {rational(33434, 1, 250), pointer(40965, 400)});
    b.ifd(400, {ascii(1, "R98")});
    ParsedTiff tiff(b.bytes());

    ASSERT_EQ(tiff.result, 0);
    const TiffFile* root = tiff.parser.getRoot();
    ASSERT_EQ(root->getIFDs().size(), 2u);
    EXPECT_EQ(root->getIFDs()[1]->getOffset(), 100u);
    EXPECT_EQ(textOf(tiff.parser, 271), "Maker Inc.");
    EXPECT_EQ(textOf(tiff.parser, 305), "sub-ifd software");
    // The text and its zero are exactly 4 bytes, so they sit in the value field itself. The tag is
    // two pointers deep: 34665 leads to 300, and 40965 there leads to 400.
    EXPECT_EQ(textOf(tiff.parser, 1), "R98");
    // Non-recursive search sees the main chain only.
    EXPECT_EQ(root->findTag(305, false), nullptr);
    // Tag 514 is in the second IFD, so the non-recursive search covers the whole chain and not
    // just the first IFD.
    EXPECT_NE(root->findTag(514, false), nullptr);

    std::vector<TiffIFD*> ifds;
    root->collectIFDs(ifds);
    // The chain (8, 100) comes first, then the IFDs behind pointer tags (200, 300, 400), whose
    // order is left open here.
    ASSERT_EQ(ifds.size(), 5u);
    EXPECT_EQ(ifds[0]->getOffset(), 8u);
    EXPECT_EQ(ifds[1]->getOffset(), 100u);

    uint32_t n = 0, d = 0;
    ASSERT_TRUE(root->findTag(33434, true)->getRational(tiff.parser, n, d));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(d, 250u);
    // 1000 + 24, although the builder wrote only 418 bytes: the extent comes from the tag values
    // and isn't clipped to the data.
    EXPECT_EQ(tiff.parser.getThumbnailEnd(), 1024u);
}

INSTANTIATE_TEST_SUITE_P(Tiff, ByteOrders, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LittleEndian" : "BigEndian"; });

TEST(TiffParser, HeaderKindsAndByteOrders) {
    struct Case {
        // Signatures holding a zero byte need the constructor with a length; a plain literal would
        // end at the zero.
        std::string signature;
        TiffHeaderKind kind;
        uint32_t order;
    } cases[] = {
        {std::string("II*\0", 4), thkII, 1},  {std::string("MM\0*", 4), thkMM, 2},
        {"IIRS", thkIIRO, 1},                 {"IIRO", thkIIRO, 1},
        {"MMOR", thkMMOR, 2},                 {std::string("IIU\0", 4), thkIIU, 1},
    };
    for (const Case& c : cases) {
        // header() can write only the two standard signatures, so the signature and the first IFD
        // offset are put by hand. The builder's order must match the case, or the offset 8 would
        // be stored the wrong way round.
        Builder b(c.order == 1);
        b.putBytes(0, c.signature);
        b.put32(4, 8);
        b.ifd(8, {shorts(256, {1})});
        ParsedTiff tiff(b.bytes());
        ASSERT_EQ(tiff.result, 0) << c.signature;
        EXPECT_EQ(tiff.parser.getRoot()->getHeaderKind(), c.kind) << c.signature;
        EXPECT_EQ(tiff.parser.getByteOrder(), c.order) << c.signature;
    }
}

// The 1024-entry case reserves room for all its entries, so it can't be turned down merely for a
// table running past the data.
TEST(TiffParser, RejectsWhatIsNotUsable) {
    struct Case {
        const char* name;
        std::function<void(Builder&)> build;
    } cases[] = {
        {"unknown signature", [](Builder& b) { b.putBytes(0, std::string("II+\0", 4)); b.put32(4, 8); b.ifd(8, {shorts(1, {1})}); }},
        {"header only", [](Builder& b) { b.putBytes(0, std::string("II*\0", 4)); }},
        {"first IFD with no entries", [](Builder& b) { b.header(8); b.put16(8, 0); b.put32(10, 0); }},
        {"first IFD with 1024 entries", [](Builder& b) { b.header(8); b.put16(8, 1024); b.reserve(8 + 2 + 1024 * 12 + 4); }},
        {"first IFD with only invalid entries",
         [](Builder& b) { b.header(8).ifd(8, {raw(256, 14, 1, 0), raw(257, 3, 0, 0)}); }},
        {"first IFD past the data", [](Builder& b) { b.header(4000); }},
        {"Exif pointer past the data", [](Builder& b) { b.header(8).ifd(8, {pointer(34665, 50000)}); }},
    };
    for (const Case& c : cases) {
        Builder b;
        c.build(b);
        ParsedTiff tiff(b.bytes());
        // Result 2 goes with a null root. The tests that get 0 or 1 go on to use the tree.
        EXPECT_EQ(tiff.result, 2) << c.name;
        EXPECT_EQ(tiff.parser.getRoot(), nullptr) << c.name;
    }
}

TEST(TiffParser, WarnsAboutAnUnknownHeader) {
    // Must exist before ParsedTiff, which has already parsed by the time its constructor returns.
    LogRecorder log;
    ParsedTiff tiff(std::vector<uint8_t>(64, 'x'));
    EXPECT_EQ(tiff.result, 2);
    // An assertion rather than an expectation, because back() below needs at least one recorded
    // entry.
    ASSERT_EQ(log.countContaining("Couldn't parse TIFF header"), 1);
    EXPECT_EQ(log.levels.back(), Log::llWarning);
}

TEST(TiffParser, InvalidEntriesAreKeptAndReported) {
    Builder b;
    // The valid entry sits between the two bad ones, so a reader that gave up at the first bad
    // entry would miss it. The last one claims 0x8000000 shorts, which is 0x10000000 bytes.
    b.header(8).ifd(8, {raw(300, 14, 1, 0), shorts(256, {7}), raw(301, 3, 0x8000000, 0)});
    ParsedTiff tiff(b.bytes());
    // One valid entry is enough to keep the IFD with result 1; a first IFD with only invalid
    // entries gives 2.
    ASSERT_EQ(tiff.result, 1);
    const auto& tags = tiff.parser.getRoot()->getIFDs()[0]->getTags();
    ASSERT_EQ(tags.size(), 3u);
    // Tags stay in file order (300, 256, 301), not sorted by id, which is what makes these indexes
    // right.
    EXPECT_FALSE(tags[0]->isValid());
    EXPECT_TRUE(tags[1]->isValid());
    EXPECT_FALSE(tags[2]->isValid());
}

TEST(TiffParser, CyclicChainEndsWithOneLogLine) {
    LogRecorder log;
    Builder b;
    b.header(8);
    b.ifd(8, {shorts(256, {1})}, 100);
    // Links back to the first IFD. The walk has to remember the offsets it has visited, or it
    // would never end; the loop costs a log line but leaves the result at 0.
    b.ifd(100, {shorts(257, {2})}, 8);
    ParsedTiff tiff(b.bytes());
    EXPECT_EQ(tiff.result, 0);
    EXPECT_EQ(tiff.parser.getRoot()->getIFDs().size(), 2u);
    EXPECT_EQ(log.countContaining("Already seen IFD at 0x8 - something is cyclic"), 1);
}

TEST(TiffParser, ChainStopsAtALinkThatIsNotAnIfd) {
    LogRecorder log;
    Builder b;
    b.header(8);
    b.ifd(8, {shorts(256, {1})}, 0x40);
    b.put16(0x40, 2000);  // entry count fails the plausibility test
    ParsedTiff tiff(b.bytes());
    // A bad link after a good IFD only ends the chain. The same implausible count in the first IFD
    // would give 2.
    EXPECT_EQ(tiff.result, 0);
    EXPECT_EQ(tiff.parser.getRoot()->getIFDs().size(), 1u);
    EXPECT_EQ(log.countContaining("IFD at 0x40 after file IFD 0 doesn't look like an IFD"), 1);
}

TEST(TiffParser, SubIfdsThatWereAlreadyReadMakeTheResultOne) {
    Builder b;
    b.header(8);
    // Offset 100 is both the next link and the target of tag 330. The chain claims it, so the
    // pointer tag is left without a child and the result drops to 1, whereas a cycle in the chain
    // itself keeps 0.
    b.ifd(8, {shorts(256, {1}), pointer(330, 100)}, 100);
    b.ifd(100, {shorts(257, {2})});
    ParsedTiff tiff(b.bytes());
    EXPECT_EQ(tiff.result, 1);
    EXPECT_TRUE(tiff.parser.getRoot()->findTag(330, false)->getIFDs().empty());
}

TEST(TiffParser, PrivatePointerArrayIsCheckedBeforeItIsRead) {
    Builder b;
    b.header(8);
    // Two longs need 8 bytes, so the array of offsets is itself out of line, at 38 right after
    // this IFD.
    b.ifd(8, {shorts(256, {1}), longs(34954, {200, 300})});
    b.ifd(200, {shorts(257, {2})});
    b.put16(300, 5000);  // second offset is no IFD
    ParsedTiff tiff(b.bytes());
    EXPECT_EQ(tiff.result, 1);
    const TiffTag* tag = tiff.parser.getRoot()->findTag(34954, false);
    // Each offset is judged on its own: the bad second one lowers the result to 1 but doesn't cost
    // the IFD at 200.
    ASSERT_EQ(tag->getIFDs().size(), 1u);
    EXPECT_EQ(tag->getIFDs()[0]->getOffset(), 200u);
}

// A maker note IFD holding tag 4 with the text "QUALITY-X" out of line.
struct MakerNoteCase {
    const char* name;
    std::string prefix;      // bytes at the start of the note
    size_t ifdAt;            // where the IFD starts, relative to the note
    // Has no effect when nestedHeader is set, since the nested header is then the origin.
    bool offsetsFromNote;    // values count from the note (nested header) or from the outer header
    // Read only when nestedHeader is set; other notes take the byte order of the outer file,
    // whatever this says.
    bool noteLittleEndian;   // byte order of a nested header
    bool nestedHeader;       // a TIFF header at note + 10
    const char* expected;    // text found for tag 4
};

// Puts an IFD at 8, an Exif IFD at 100 and a 200-byte note at noteAt. The note's IFD is built in a
// builder of its own, whose position 0 stands for the origin of the note's offsets, and is then
// copied to its place in the file.
std::vector<uint8_t> withMakerNote(const MakerNoteCase& c, bool outerLittle, size_t noteAt = 400) {
    Builder outer(outerLittle);
    outer.header(8);
    outer.ifd(8, {ascii(271, "Maker"), pointer(34665, 100)});
    outer.ifd(100, {raw(37500, 7, 200, uint32_t(noteAt))});
    // The whole note must lie within the data, because a note reaching past it fails the parse
    // with 2.
    outer.reserve(noteAt + 200);
    outer.putBytes(noteAt, c.prefix);

    const bool little = c.nestedHeader ? c.noteLittleEndian : outerLittle;
    size_t origin = 0;  // where the note's offsets count from, in the file
    if (c.nestedHeader) {
        Builder header(little);
        // The nested header sits at note + 10 and its first IFD offset counts from there: for an
        // IFD at 18 in the note it stores 8.
        header.header(uint32_t(c.ifdAt - 10));
        outer.putBytes(noteAt + 10, header.bytes());
        origin = noteAt + 10;
    } else if (c.offsetsFromNote) {
        origin = noteAt;
    }
    Builder ifd(little);
    // Position of the IFD as seen from the origin. With the note at 400, the Nikon header gives
    // 400 + 18 - 410 = 8, OLYMPUS with own origin gives 12, and OLYMP, counting from the outer
    // header, gives 408.
    const size_t ifdAt = noteAt + c.ifdAt - origin;
    // Two entries and the link take 30 bytes, so the 10 bytes of text at + 40 are clear of them.
    // The text is too long for the value field on purpose: read from the wrong origin it would
    // come out as other bytes.
    ifd.ifd(ifdAt, {ascii(4, "QUALITY-X"), shorts(8, {3})}, 0, ifdAt + 40);
    // Starts at the IFD because the helper builder holds zeros before it, which would wipe out the
    // prefix and nested header already written.
    for (size_t i = ifdAt; i < ifd.size(); ++i) outer.put8(origin + i, ifd.bytes()[i]);
    return outer.bytes();
}

TEST(TiffParser, MakerNotesOfEachPrefixAreFoundWithTheirValues) {
    const MakerNoteCase cases[] = {
        {"Nikon with little-endian header", std::string("Nikon\0\x02\x10\0\0", 10), 18, true, true, true, "QUALITY-X"},
        {"Nikon with big-endian header", std::string("Nikon\0\x02\x10\0\0", 10), 18, true, false, true, "QUALITY-X"},
        {"Nikon without header", std::string("Nikon\0\x01\0", 8), 8, false, true, false, "QUALITY-X"},
        {"OLYMPUS with own origin", std::string("OLYMPUS\0II\x03\0", 12), 12, true, true, false, "QUALITY-X"},
        {"OLYMP", std::string("OLYMP\0\x01\0", 8), 8, false, true, false, "QUALITY-X"},
        {"EPSON", std::string("EPSON\0\x01\0", 8), 8, false, true, false, "QUALITY-X"},
        {"AOC", std::string("AOC\0II", 6), 6, false, true, false, "QUALITY-X"},
        {"SONY DSC", std::string("SONY DSC \0\0\0", 12), 12, false, true, false, "QUALITY-X"},
        {"Panasonic", std::string("Panasonic\0\0\0", 12), 12, false, true, false, "QUALITY-X"},
        {"plain IFD", std::string(), 0, false, true, false, "QUALITY-X"},
        {"FUJIFILM is not read", std::string("FUJIFILM\x0c\0\0\0", 12), 12, false, true, false, "<none>"},
    };
    // Both outer orders are needed, as notes without a header of their own inherit it and those
    // with one must ignore it.
    for (bool outerLittle : {true, false}) {
        for (const MakerNoteCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (outerLittle ? " in II" : " in MM"));
            ParsedTiff tiff(withMakerNote(c, outerLittle));
            // Holds for the FUJIFILM row too: a note that isn't read is no error.
            EXPECT_EQ(tiff.result, 0);
            EXPECT_EQ(textOf(tiff.parser, 4), c.expected);
            // The note's IFD is no image IFD of the file.
            std::vector<TiffIFD*> ifds;
            tiff.parser.getRoot()->collectIFDs(ifds);
            EXPECT_EQ(ifds.size(), 2u);
        }
    }
}

TEST(TiffParser, UnsupportedMakerNoteIsLoggedAndHarmless) {
    LogRecorder log;
    Builder b;
    b.header(8).ifd(8, {undefined(37500, "Garbage that is no IFD at all")});
    ParsedTiff tiff(b.bytes());
    EXPECT_EQ(tiff.result, 0);
    // Only the first six characters of the note reach the message.
    EXPECT_EQ(log.countContaining("Unsupported MakerNote: Garbag"), 1);
}

TEST(TiffParser, MakerNoteBeyondTheDataFailsTheParse) {
    Builder b;
    b.header(8).ifd(8, {raw(37500, 7, 100, 5000)});
    ParsedTiff tiff(b.bytes());
    // The file is 26 bytes long and the note claims 100 bytes at 5000. A note that can be reached
    // but not understood gives 0 instead.
    EXPECT_EQ(tiff.result, 2);
}

// A JPEG with an Exif APP1 segment stored as the value of tag 46.
std::vector<uint8_t> withEmbeddedExif(bool outerLittle, bool innerLittle, uint32_t at) {
    Builder outer(outerLittle);
    outer.header(8).ifd(8, {ascii(271, "Outer Make"), raw(46, 7, 300, at)});
    Builder inner(innerLittle);
    inner.header(8).ifd(8, {ascii(271, "Inner Make"), ascii(272, "Inner Model")});
    // Start of image, APP1 marker, segment length 0x0100 (big-endian in JPEG whatever the TIFF
    // order) and the Exif identifier. The literal is split because the E of Exif would otherwise
    // be read as another hex digit of the escape before it.
    std::string jpeg("\xFF\xD8\xFF\xE1\x01\x00" "Exif\0\0", 12);
    outer.putBytes(at, jpeg);
    outer.putBytes(at + 12, inner.bytes());
    outer.reserve(at + 300);
    return outer.bytes();
}

TEST(TiffParser, EmbeddedExifIsAttachedAtItsPosition) {
    for (bool outerLittle : {true, false}) {
        for (bool innerLittle : {true, false}) {
            // An odd position puts the nested header at 201 + 12 = 213, so its fields are read
            // from unaligned offsets.
            ParsedTiff tiff(withEmbeddedExif(outerLittle, innerLittle, 201));
            ASSERT_EQ(tiff.result, 0);
            const TiffTag* tag = tiff.parser.getRoot()->findTag(46, false);
            ASSERT_EQ(tag->getFiles().size(), 1u);
            const TiffFile& nested = *tag->getFiles()[0];
            EXPECT_EQ(nested.getOwnBaseOffset(), 213u);
            // The nested file is owned by the tag's file list, yet it reports no parent of its
            // own.
            EXPECT_EQ(nested.getParent(), nullptr);
            EXPECT_EQ(nested.getByteOrder(), innerLittle ? 1u : 2u);
            EXPECT_EQ(textOf(tiff.parser, 272), "Inner Model");
            // Its IFDs count towards the structure, not the image IFDs.
            std::vector<TiffIFD*> ifds;
            tiff.parser.getRoot()->collectIFDs(ifds);
            EXPECT_EQ(ifds.size(), 1u);
        }
    }
}

TEST(TiffParser, ExifInsideAMakerNoteInsideAnEmbeddedExifReadsTheRightBytes) {
    // Outer TIFF -> tag 46 JPEG (nested once) -> Nikon maker note with its
    // own header (nested twice): values count from the innermost header.
    Builder nikon(true);
    nikon.putBytes(0, std::string("Nikon\0\x02\x10\0\0", 10));
    nikon.header(8, 10);
    Builder nikonIfd(true);
    nikonIfd.ifd(8, {ascii(4, "DEEPLY-NESTED")});
    // Copies from 8 on, leaving out the zeros before the IFD that would overwrite the header at
    // 10.
    for (size_t i = 8; i < nikonIfd.size(); ++i) nikon.put8(10 + i, nikonIfd.bytes()[i]);

    Builder inner(true);
    inner.header(8).ifd(8, {raw(37500, 7, 120, 100)});
    inner.putBytes(100, nikon.bytes());
    inner.reserve(220);

    Builder outer(false);
    outer.header(8).ifd(8, {raw(46, 7, 400, 64)});
    outer.putBytes(64, std::string("\xFF\xD8\xFF\xE1\x01\x00" "Exif\0\0", 12));
    outer.putBytes(76, inner.bytes());
    outer.reserve(500);

    ParsedTiff tiff(outer.bytes());
    ASSERT_EQ(tiff.result, 0);
    // The origins add up: the inner header is at 76, the note at 76 + 100 = 176 and its header at
    // 186. The text is at 26 from there, so at 212 in the file; leaving out any one level would
    // read other bytes.
    EXPECT_EQ(textOf(tiff.parser, 4), "DEEPLY-NESTED");
}

TEST(TiffParser, StripTileAndThumbnailExtents) {
    Builder b;
    b.header(8);
    b.ifd(8, {shorts(273, {100, 300}), shorts(279, {50, 60}), longs(513, {2000}), longs(514, {100})}, 200);
    b.ifd(200, {longs(324, {4000, 5000, 6000}), longs(325, {10, 20, 30})});
    b.reserve(7000);
    ParsedTiff tiff(b.bytes());
    ASSERT_EQ(tiff.result, 0);
    // The largest offset plus count of each kind: 300 + 60 for strips, 6000 + 30 for tiles, 2000 +
    // 100 for the thumbnail. The end offset is the furthest of these and the structure.
    EXPECT_EQ(tiff.parser.getStripsEnd(), 360u);
    EXPECT_EQ(tiff.parser.getTilesEnd(), 6030u);
    EXPECT_EQ(tiff.parser.getThumbnailEnd(), 2100u);
    EXPECT_EQ(tiff.parser.getEndOffset(), 6030u);
}

TEST(TiffParser, ExtentsNeedMatchingPairs) {
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        // Expected ends, where 0 means that no extent was taken from the tags.
        uint32_t strips, tiles, thumbnail;
    } cases[] = {
        {"strip counts differ", {shorts(273, {100, 300}), shorts(279, {50})}, 0, 0, 0},
        {"strip types may differ", {longs(273, {100}), shorts(279, {50})}, 150, 0, 0},
        {"tile types may differ", {longs(324, {100}), shorts(325, {50})}, 0, 150, 0},
        {"tile counts differ", {longs(324, {100, 200}), longs(325, {50})}, 0, 0, 0},
        {"thumbnail types must match", {longs(513, {100}), shorts(514, {50})}, 0, 0, 0},
        {"strip end beyond 32 bits is ignored", {longs(273, {0xFFFFFFF0}), longs(279, {0x20})}, 0, 0, 0},
    };
    // In the last case 0xFFFFFFF0 + 0x20 is 0x100000010, which would wrap to 0x10 in 32 bits; the
    // expected 0 shows that the sum is dropped, not wrapped.
    for (const Case& c : cases) {
        Builder b;
        b.header(8).ifd(8, c.tags);
        b.reserve(2000);
        ParsedTiff tiff(b.bytes());
        // Whether the result is 0 or 1 doesn't matter here, only that there was a tree to take
        // extents from.
        ASSERT_NE(tiff.result, 2) << c.name;
        EXPECT_EQ(tiff.parser.getStripsEnd(), c.strips) << c.name;
        EXPECT_EQ(tiff.parser.getTilesEnd(), c.tiles) << c.name;
        EXPECT_EQ(tiff.parser.getThumbnailEnd(), c.thumbnail) << c.name;
    }
}

TEST(TiffParser, SoundEndCountsOnlyTheEntriesBeforeTheFirstInvalidOne) {
    // A structure cut short: IFD0 is its own up to an entry of other bytes,
    // the Exif IFD lies wholly in them. Their entries that happen to read
    // valid name values far off.
    Builder b;
    b.header(8);
    // Type 300 makes the fifth entry invalid. The strips (3000 + 500 = 3500) and both pointers
    // come before it and count; the entry after it reads as valid but doesn't.
    b.ifd(8, {longs(273, {3000}), longs(279, {500}), pointer(330, 300), pointer(34665, 200), raw(0x1234, 300, 1, 0),
              raw(0x2000, 7, 64, 0x70000000)});
    b.ifd(200, {raw(0x10, 999, 5, 0), raw(0x11, 7, 64, 0x60000000), longs(273, {0x50000000}), longs(279, {1})});
    // Reached through a pointer ahead of the invalid entry and sound itself, so its 4000 + 100 =
    // 4100 beats the strips' 3500.
    b.ifd(300, {longs(513, {4000}), longs(514, {100})});
    b.reserve(1000);
    ParsedTiff tiff(b.bytes());
    ASSERT_EQ(tiff.result, 1);
    // The structure end does take in entries after an invalid one: 64 bytes at 0x70000000.
    EXPECT_EQ(tiff.parser.getStructureEnd(), 0x70000040u);
    // IFD0's strips, the sub-IFD's thumbnail; nothing of the Exif IFD, whose
    // first entry is already foreign.
    EXPECT_EQ(tiff.parser.getSoundEnd(), 4100u);

    // Only the header: nothing read soundly.
    Builder lost;
    // The second entry keeps the IFD from being rejected as wholly invalid, but it follows the bad
    // one and so adds nothing to the sound end.
    lost.header(8).ifd(8, {raw(0x10, 999, 5, 0), raw(0x11, 7, 64, 0x60000000)});
    ParsedTiff onlyHeader(lost.bytes());
    ASSERT_NE(onlyHeader.result, 2);
    EXPECT_EQ(onlyHeader.parser.getSoundEnd(), 0u);
}

TEST(TiffParser, EightByteStripElementsAreSixtyFourBitIntegers) {
    Builder b(false);
    b.header(8).ifd(8, {raw(273, 12, 2, 100), raw(279, 12, 2, 116)});
    // Big-endian, so the high half comes first and each pair is one small 64-bit integer: offsets
    // 3000 and 5000, then lengths 10 and 20. The end is 5000 + 20 = 5020.
    b.put32(100, 0); b.put32(104, 3000);
    b.put32(108, 0); b.put32(112, 5000);
    b.put32(116, 0); b.put32(120, 10);
    b.put32(124, 0); b.put32(128, 20);
    b.reserve(6000);
    ParsedTiff tiff(b.bytes());
    ASSERT_EQ(tiff.result, 0);
    EXPECT_EQ(tiff.parser.getStripsEnd(), 5020u);
}

TEST(TiffParser, EndProbeFindsAnIfdAfterTheImageData) {
    Builder b;
    // The strip ends at 100 + 400 = 500, exactly where the unlinked IFD begins. Moving either one
    // alone breaks the test.
    b.header(8).ifd(8, {longs(273, {100}), longs(279, {400}), pointer(34665, 60)});
    b.ifd(60, {shorts(1, {1})});
    b.ifd(500, {shorts(256, {99})});  // not linked: starts where the strip ends
    ParsedTiff tiff(b.bytes());
    // Following IFD0's pointers again finds the Exif IFD already read.
    EXPECT_EQ(tiff.result, 1);
    ASSERT_EQ(tiff.parser.getRoot()->getIFDs().size(), 2u);
    EXPECT_EQ(tiff.parser.getRoot()->getIFDs()[1]->getOffset(), 500u);
    EXPECT_EQ(tiff.parser.getEndOffset(), 500u + 2 + 12 + 4);
}

TEST(TiffParser, ParseTwiceGivesTheSameTree) {
    Builder b;
    b.header(8).ifd(8, {shorts(256, {1}), pointer(34665, 60)});
    b.ifd(60, {shorts(1, {1})});
    ParsedTiff tiff(b.bytes());
    ASSERT_EQ(tiff.result, 0);
    // Nothing may carry over from the first run: if the visited offsets did, the IFD at 8 would
    // count as already seen.
    EXPECT_EQ(tiff.parser.parse(), 0);
    EXPECT_EQ(tiff.parser.getRoot()->getIFDs().size(), 1u);
    EXPECT_NE(tiff.parser.getRoot()->findTag(1, true), nullptr);
}

// Nodes are reused from lists kept per thread: trees kept while others are
// made and deleted, and trees deleted on another thread, keep their values.
TEST(TiffParser, TreesKeepTheirValuesWhileOthersAreMadeAndDeletedOnAnyThread) {
    Builder b;
    b.header(8).ifd(8, {shorts(256, {640}), ascii(271, "Maker"), pointer(34665, 80)});
    b.ifd(80, {longs(2, {7, 8, 9}), ascii(272, "Model")});
    ParsedTiff tiff(b.bytes());
    ASSERT_EQ(tiff.result, 0);
    std::vector<std::unique_ptr<TiffFile>> kept;
    std::vector<std::unique_ptr<TiffFile>> elsewhere;
    for (int round = 0; round < 600; ++round) {
        ASSERT_EQ(tiff.parser.parse(), 0);
        // releaseRoot() hands the tree over to the caller. A third of the trees are kept and a
        // third set aside for the other thread; the rest stay in the parser for the next parse()
        // to replace.
        if (round % 3 == 0) kept.push_back(tiff.parser.releaseRoot());
        if (round % 3 == 1) elsewhere.push_back(tiff.parser.releaseRoot());
    }
    // Deletes its 200 trees while this thread goes on parsing, so nodes are released and made on
    // two threads at once. Until the join, only the deleter may touch this vector.
    std::thread deleter([&elsewhere] { elsewhere.clear(); });
    for (int round = 0; round < 200; ++round) ASSERT_EQ(tiff.parser.parse(), 0);
    deleter.join();
    // One more tree made after the join, to check nodes handed out once the other thread has
    // finished.
    ASSERT_EQ(tiff.parser.parse(), 0);
    kept.push_back(tiff.parser.releaseRoot());
    for (const auto& root : kept) {
        ASSERT_EQ(root->getIFDs().size(), 1u);
        const TiffTag* width = root->findTag(256, true);
        const TiffTag* model = root->findTag(272, true);
        ASSERT_NE(width, nullptr);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(width->getCount(), 1u);
        // Five letters and the terminating zero.
        EXPECT_EQ(model->getCount(), 6u);
        EXPECT_EQ(root->findTag(2, true)->getCount(), 3u);
        // A tag's parent is its IFD, and that IFD's parent is the pointer tag that led to it, so
        // the links must stay within the same tree.
        EXPECT_EQ(model->getParent()->getParent(), root->findTag(34665, true));
    }
}

TEST(TiffParser, HeaderInsideALargerView) {
    Builder b;
    b.header(8, 0).ifd(8, {ascii(271, "Inside a window")});
    // Filler that isn't zero, so that an offset wrongly counted from the start of the view shows
    // up.
    std::vector<uint8_t> data(777 + b.size(), 0xAA);
    std::copy(b.bytes().begin(), b.bytes().end(), data.begin() + 777);
    ParsedTiff tiff(data, 777);
    ASSERT_EQ(tiff.result, 0);
    EXPECT_EQ(textOf(tiff.parser, 271), "Inside a window");
    // Position 0 is the header at 777, not the start of the view, which holds 0xAA.
    EXPECT_EQ(tiff.parser.getData(0, 2)[0], 'I');
}

TEST(TiffTag, ValueAccessors) {
    Builder b;
    b.header(8).ifd(8, {
        Tag{1, 1, {}, std::string("\xC8", 1), {}, {}},   // BYTE 200
        Tag{2, 6, {}, std::string("\xFE", 1), {}, {}},   // SBYTE -2, zero-extended
        shorts(3, {65535}),
        Tag{4, 8, {0xFFFE}, {}, {}, {}},                  // SSHORT
        longs(5, {0xDEADBEEF}),
        srational(6, -3, 2),
        ascii(7, "inline"),
        ascii(8, "abc"),
        raw(9, 3, 0, 0),                                  // count 0
        raw(10, 5, 0, 0),
        raw(11, 4, 2, 3000),                              // out of line, beyond the data
        Tag{12, 11, {0x3F800000}, {}, {}, {}},            // FLOAT
    });
    ParsedTiff tiff(b.bytes());
    ASSERT_EQ(tiff.result, 1);
    TiffParser& parser = tiff.parser;
    // Gives null for an absent id and nothing below checks it, so every id used must be in the
    // list above.
    auto tag = [&](uint16_t id) { return parser.getRoot()->findTag(id, false); };

    uint32_t value = 0, n = 0, d = 0;
    std::string text;
    EXPECT_TRUE(tag(1)->getUInt(parser, value)); EXPECT_EQ(value, 200u);
    EXPECT_TRUE(tag(2)->getUInt(parser, value)); EXPECT_EQ(value, 0xFEu);
    EXPECT_TRUE(tag(3)->getUInt(parser, value)); EXPECT_EQ(value, 65535u);
    EXPECT_TRUE(tag(4)->getUInt(parser, value)); EXPECT_EQ(value, 0xFFFEu);
    EXPECT_TRUE(tag(5)->getUInt(parser, value)); EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_FALSE(tag(6)->getUInt(parser, value));
    // The signed numerator comes back as its 32-bit pattern, 0xFFFFFFFD; the caller has to turn it
    // back into -3.
    EXPECT_TRUE(tag(6)->getRational(parser, n, d)); EXPECT_EQ(n, uint32_t(-3)); EXPECT_EQ(d, 2u);
    EXPECT_FALSE(tag(5)->getRational(parser, n, d));
    EXPECT_TRUE(tag(7)->getString(parser, 64, text)); EXPECT_EQ(text, "inline");
    EXPECT_TRUE(tag(8)->getString(parser, 64, text)); EXPECT_EQ(text, "abc");
    // A limit shorter than the text cuts it and still succeeds.
    EXPECT_TRUE(tag(7)->getString(parser, 3, text)); EXPECT_EQ(text, "inl");
    EXPECT_FALSE(tag(3)->getString(parser, 64, text));
    EXPECT_FALSE(tag(12)->getUInt(parser, value));
    EXPECT_FALSE(tag(11)->getUInt(parser, value));

    // Count 0: the getters fail; the raw access throws.
    EXPECT_FALSE(tag(9)->getUInt(parser, value));
    EXPECT_FALSE(tag(10)->getRational(parser, n, d));
    EXPECT_THROW(tag(9)->getData(parser, 0, 2), Utils::DataAccessError);
    try {
        // Bytes 2 to 6 of a 4-byte value.
        tag(5)->getData(parser, 2, 4);
        ADD_FAILURE() << "a read past the value must throw";
    } catch (const Utils::DataAccessError& error) {
        // The length in the error is the one asked for, not the 2 bytes that were left.
        EXPECT_EQ(error.length, 4u);
    }
    // The range lies within the tag's 8 bytes but the file doesn't hold them: that gives null,
    // while leaving the value's own range throws. Callers have to handle both.
    EXPECT_EQ(tag(11)->getData(parser, 0, 8), nullptr);
    EXPECT_EQ(tag(11)->getByteSize(), 8u);
}

}  // namespace
