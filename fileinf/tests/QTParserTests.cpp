// The QuickTime atom walk, the QuickTake parser and their handlers over
// small files built here, and a large mdat in a file ffmpeg made.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "FileTypeQTK.h"
#include "FileTypeQuickTime.h"
#include "VideoTestSupport.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/QTKParser.h"
#include "fileinf/QTParser.h"

using namespace FileInf;
using namespace VideoTest;

namespace {

// The size field counts its own 8 header bytes, so three payload bytes give an atom of size 11.
// `type` must be exactly four characters: the size assumes that, and another length would shift
// everything after it.
std::vector<uint8_t> atom(const std::string& type, const std::vector<uint8_t>& payload) {
    ByteWriter w;
    w.be32(uint32_t(8 + payload.size())).text(type).raw(payload);
    return w.bytes;
}

// Atoms nest by passing the result as another atom's payload. The parts are copied, so a caller
// may assign the result to one of its own inputs, and an empty part adds nothing.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    ByteWriter w;
    for (const auto& part : parts) w.raw(part);
    return w.bytes;
}

// The zero between the brands is the minor version. The atom takes 16 bytes plus 4 for each
// compatible brand, so ftyp("isom", {}) is 16 bytes long.
std::vector<uint8_t> ftyp(const std::string& major, const std::vector<std::string>& compatible) {
    ByteWriter w;
    w.text(major).be32(0);
    for (const std::string& brand : compatible) w.text(brand);
    return atom("ftyp", w.bytes);
}

// Builds only what tells the kind and size of a track; there is no sample table, so such a track
// places no samples in the file.
std::vector<uint8_t> track(const std::string& handler, uint32_t width, uint32_t height) {
    ByteWriter header;
    // In a version 0 track header the width stands 76 bytes into the payload. Width and height are
    // 16.16 fixed point, so the pixel count goes in the upper half and the fraction stays zero.
    header.be32(0).zeros(20).zeros(52).be16(width).be16(0).be16(height).be16(0);
    ByteWriter hdlr;
    hdlr.be32(0).be32(0).text(handler).zeros(12).u8(0);
    return atom("trak", concat({atom("tkhd", header.bytes), atom("mdia", atom("hdlr", hdlr.bytes))}));
}

// Version 1 widens the two times and the duration to 64 bits while the time scale stays at 32; any
// other version is written with 32-bit fields, cutting larger values.
std::vector<uint8_t> movieHeader(uint8_t version, uint64_t created, uint64_t modified, uint32_t scale, uint64_t duration) {
    ByteWriter w;
    w.u8(version).zeros(3);
    if (version == 1)
        w.be64(created).be64(modified).be32(scale).be64(duration);
    else
        w.be32(uint32_t(created)).be32(uint32_t(modified)).be32(scale).be32(uint32_t(duration));
    // Rate, volume, matrix and the next track number fill the fixed 80 bytes that end the header
    // in both versions.
    w.zeros(80);
    return atom("mvhd", w.bytes);
}

// Drops the parse result, so a case built on this checks the type alone and not whether an end was
// found.
uint32_t typeOf(const std::vector<uint8_t>& bytes) {
    return Parsed<QTParser>(bytes, Parser::pfAll).parser.getFileType();
}

// Movie times count from the start of 1904. The 66 years up to 1970 hold 17 leap days: 24107 days
// of 86400 seconds.
constexpr uint64_t secondsTo1970 = 2082844800;

}  // namespace

// Brands alone do not settle the type: the same "isom" file is MP4 with both kinds of track, M4A
// with sound only and M4V with video only.
TEST(QTParser, TypeFromBrandsAndTrackKinds) {
    const auto video = track("vide", 320, 240);
    const auto sound = track("soun", 0, 0);
    const struct {
        std::string major;
        std::vector<std::string> compatible;
        bool hasVideo, hasSound;
        uint32_t type;
    } cases[] = {
        {"isom", {"iso2", "mp41"}, true, true, ftMP4},
        {"isom", {}, false, true, ftM4A},
        {"isom", {}, true, false, ftM4V},
        {"M4A ", {"M4A "}, false, true, ftM4A},          // lower-cased major brand
        {"M4A ", {"mp42"}, true, true, ftMP4},           // a compatible mp4 brand wins
        {"3gp5", {"3gp5"}, true, true, ft3GP},
        {"3g2a", {}, true, true, ft3G2},
        {"k3g1", {}, true, true, ftSKM},
        {"MSNV", {}, true, true, ftMSNV},
        {"qt  ", {"qt  "}, true, true, ftMOV},
    };
    // Each file is only a ftyp and a moov of bare tracks, so no media data or movie header can
    // influence the type.
    for (const auto& c : cases) {
        std::vector<uint8_t> tracks;
        if (c.hasVideo) tracks = concat({tracks, video});
        if (c.hasSound) tracks = concat({tracks, sound});
        EXPECT_EQ(typeOf(concat({ftyp(c.major, c.compatible), atom("moov", tracks)})), c.type) << c.major;
    }
    // A classic movie without ftyp.
    EXPECT_EQ(typeOf(concat({atom("mdat", {1, 2, 3}), atom("moov", video)})), ftMOV);
}

// The order matters, not just the content: a leading "free" is refused even with a moov behind it,
// while a leading "skip" is accepted without any index. The second check leaves open which other
// result comes back.
TEST(QTParser, FirstAtomMustBeATopLevelType) {
    EXPECT_EQ(Parsed<QTParser>(concat({atom("free", {}), atom("moov", {})}), Parser::pfAll).result, Parser::prNotThisFormat);
    EXPECT_NE(Parsed<QTParser>(concat({atom("skip", {}), atom("free", {})}), Parser::pfAll).result, Parser::prNotThisFormat);
}

// The walk ends a file where its atoms stop, once they hold its index; an
// atom running past the data is cut by the data's end.
TEST(QTParser, EndNeedsTheIndexAndAtomsInsideTheData) {
    const auto media = atom("mdat", std::vector<uint8_t>(100, 7));
    // The track has no sample table, so the expected ends here come from the atom sizes alone, not
    // from where samples lie.
    const auto index = atom("moov", track("vide", 64, 48));
    const std::vector<uint8_t> after(40, 0x5A);
    ByteWriter tooLong;
    // The moov claims 5000 bytes but only 108 are there, header included, so the expected end is
    // the size of the data.
    tooLong.raw(ftyp("isom", {})).raw(media).be32(5000).text("moov").zeros(100);
    ByteWriter brokenIndex;
    // The moov itself is consistent: 8 bytes of header, 8 of the child's header and 44 zeros make
    // its 60. Only the child, claiming 200 bytes, runs out of it.
    brokenIndex.raw(ftyp("isom", {})).raw(media).be32(60).text("moov").be32(200).text("trak").zeros(44);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
        uint64_t end;
    } cases[] = {
        {"index last", concat({ftyp("isom", {}), media, index, after}), Parser::prEndFound,
         ftyp("isom", {}).size() + media.size() + index.size()},
        {"index first", concat({index, media, after}), Parser::prEndFound, index.size() + media.size()},
        {"no index: cut before it", concat({ftyp("isom", {}), media, after}), Parser::prNoEndMark,
         ftyp("isom", {}).size() + media.size()},
        // Another file's type atom right after it starts that file.
        {"index last, then another file", concat({ftyp("isom", {}), media, index, ftyp("heic", {"mif1"}), media}),
         Parser::prEndFound, ftyp("isom", {}).size() + media.size() + index.size()},
        {"cut before its index, then another file", concat({ftyp("isom", {}), media, ftyp("isom", {}), index}),
         Parser::prNoEndMark, ftyp("isom", {}).size() + media.size()},
        {"index running past the data", tooLong.bytes, Parser::prNoEndMark, tooLong.size()},
        {"index breaking inside", brokenIndex.bytes, Parser::prNoEndMark, brokenIndex.size()},
        {"codestream of a JPEG 2000 image", concat({atom("jP  ", {0x0D, 0x0A, 0x87, 0x0A}), atom("jp2c", {1, 2}), after}),
         Parser::prEndFound, 22},
        {"JPEG 2000 image without its codestream", concat({atom("jP  ", {0x0D, 0x0A, 0x87, 0x0A}), index, after}),
         Parser::prNoEndMark, 12 + index.size()},
    };
    // For prNoEndMark the end offset is checked too: it says how far the file is known to reach,
    // which is where the walk stopped or the data ran out.
    for (const auto& c : cases) {
        Parsed<QTParser> parsed(c.bytes, Parser::pfAll);
        EXPECT_EQ(parsed.result, c.result) << c.what;
        EXPECT_EQ(parsed.parser.getEndOffset(), c.end) << c.what;
    }
}

namespace {

// A sound track whose one chunk at `offset` holds samples of `sizes` bytes;
// `groups`, when given, ends its sample table (sgpd, sbgp).
std::vector<uint8_t> soundTrack(uint32_t offset, const std::vector<uint32_t>& sizes,
                                const std::vector<uint8_t>& groups = {}) {
    // Sizes, chunk layout and chunk offset together place the samples: sizes {60, 40} at offset 24
    // cover bytes 24 to 123.
    ByteWriter stsz, stsc, stco, hdlr;
    // The second zero is the common sample size; zero means that each sample has its own entry in
    // the table that follows the count.
    stsz.be32(0).be32(0).be32(uint32_t(sizes.size()));
    for (const uint32_t size : sizes) stsz.be32(size);
    // One run of chunks: starting at chunk 1, each chunk holds all the samples and uses sample
    // description 1.
    stsc.be32(0).be32(1).be32(1).be32(uint32_t(sizes.size())).be32(1);
    stco.be32(0).be32(1).be32(offset);
    hdlr.be32(0).be32(0).text("soun").zeros(12).u8(0);
    const auto stbl =
        atom("stbl", concat({atom("stsz", stsz.bytes), atom("stsc", stsc.bytes), atom("stco", stco.bytes), groups}));
    // `groups` closes stbl, and stbl closes minf, mdia and trak, so its last byte is also the last
    // byte of the track. Tests rely on that to choose the leaf that ends an index.
    return atom("trak", atom("mdia", concat({atom("hdlr", hdlr.bytes), atom("minf", stbl)})));
}

// A "roll" group description of `descriptions` entries, then the samples'
// runs in it: each run a count and the description it names.
std::vector<uint8_t> rollGroups(uint32_t descriptions, const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
    ByteWriter sgpd, sbgp;
    // Version 1 of the description carries a default entry length, here 2 bytes, ahead of the
    // number of entries.
    sgpd.be32(0x01000000).text("roll").be32(2).be32(descriptions);
    // Each entry is a signed 16-bit roll distance, so 0xFFFF is -1.
    for (uint32_t i = 0; i < descriptions; ++i) sgpd.be16(0xFFFF);
    sbgp.be32(0).text("roll").be32(uint32_t(runs.size()));
    // Descriptions count from 1, and index 0 puts the run in no group. The run {2, 1} gives two
    // samples the first description.
    for (const auto& [count, index] : runs) sbgp.be32(count).be32(index);
    return concat({atom("sgpd", sgpd.bytes), atom("sbgp", sbgp.bytes)});
}

// User data holding one metadata item of `kind` (1: UTF-8 text).
std::vector<uint8_t> userData(const std::string& item, uint32_t kind, const std::vector<uint8_t>& value) {
    // The value is written last in every enclosing atom, so its final byte also ends the udta, and
    // the moov when the udta is the last child there.
    ByteWriter meta, data;
    data.be32(kind).be32(0).raw(value);
    ByteWriter hdlr;
    hdlr.be32(0).be32(0).text("mdir").text("appl").zeros(9);
    // This meta is a full atom: four bytes of version and flags come before its first child.
    meta.be32(0).raw(atom("hdlr", hdlr.bytes)).raw(atom("ilst", atom(item, atom("data", data.bytes))));
    return atom("udta", atom("meta", meta.bytes));
}

// No closing zero is added, so the value ends on the last character of the text.
std::vector<uint8_t> textBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A file, what the walk returns for it, where it ends, and whether the
// atoms that end it were checked.
struct EndCase {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
    // Offset from the start of the file, given even when the result is prNoEndMark.
    uint64_t end;
    // Stricter than prEndFound: an end can be found while this stays false, but no case here
    // expects it to be true without prEndFound.
    bool tailChecked;
};

// Parses without the metadata flag, so the end and the tail check have to come out right when only
// the type and the end are asked for.
void expectEnds(const std::vector<EndCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed<QTParser> parsed(c.bytes, Parser::pfFileType | Parser::pfEndOffset);
        EXPECT_EQ(parsed.result, c.result);
        EXPECT_EQ(parsed.parser.getEndOffset(), c.end);
        EXPECT_EQ(parsed.parser.isTailChecked(), c.tailChecked);
    }
}

}  // namespace

// Inside the index every atom is walked to its leaves: its samples must lie
// in the file outside it, its last leaf hold to its last byte.
TEST(QTParser, IndexSamplesAndTailProveTheEnd) {
    // 0xA5 is neither ASCII nor a valid start of a UTF-8 sequence, so this filler cannot pass for
    // a continuation of a text that ends the index. The 0x5A used in other tests is the letter Z.
    const std::vector<uint8_t> after(40, 0xA5);
    const auto head = ftyp("isom", {});
    // The index first, its 100 bytes of samples in the media data after it.
    const auto sized = [&](uint32_t offset) { return atom("moov", soundTrack(offset, {60, 40})); };
    // The chunk offset is a fixed 32-bit field, so an index built with offset 0 has its final
    // size. That breaks the circle of an index that must contain a position lying behind itself.
    const uint32_t mediaAt = uint32_t(head.size() + sized(0).size());
    // The payload is exactly the 60 + 40 bytes of the samples, so the last sample ends where the
    // atom does.
    const auto media = atom("mdat", std::vector<uint8_t>(100, 7));
    // With the index last, the samples sit right behind the ftyp and the 8-byte mdat header,
    // whatever the index holds; only the closing user data varies.
    const auto tail = [&](const std::vector<uint8_t>& udta) {
        return atom("moov", concat({soundTrack(uint32_t(head.size() + 8), {60, 40}), udta}));
    };
    const auto text = userData("\xA9nam", 1, textBytes("Probe"));
    // Five zeros, as long as "Probe", so the index ends at the same offset and only the content of
    // the leaf differs.
    const auto zerosInText = userData("\xA9nam", 1, std::vector<uint8_t>(5, 0));
    // Kind 21 is an integer. Its two bytes are three fewer than "Probe", hence the 3 taken off the
    // expected end.
    const auto tempo = userData("tmpo", 21, {0, 120});
    // 3GPP assets: a full atom, a language, then a closed text or a number.
    const auto title = atom("udta", atom("titl", {0, 0, 0, 0, 0x15, 0xC7, 'P', 'r', 'o', 'b', 'e', 0}));
    // The year is 2024 (0x07E8). Being a bare number it has no closing zero like the title's, and
    // its tail is expected to stay unchecked.
    const auto year = atom("udta", atom("yrrc", {0, 0, 0, 0, 0x07, 0xE8}));
    // The yardstick for the cases below: its size less the 40 filler bytes is the end of the
    // index, and cases with another last leaf correct that by the difference in size.
    const auto textLast = concat({head, media, tail(text), after});
    // An index that comes first never gets a checked tail here. When its media data is missing,
    // the end is where the last sample would stop, mediaAt + 8 + 100, or the end of the data if
    // that comes sooner.
    expectEnds({
        {"index first, its samples after it", concat({head, sized(mediaAt + 8), media, after}), Parser::prEndFound,
         mediaAt + media.size(), false},
        {"index first, cut before its samples", concat({head, sized(mediaAt + 8), after, std::vector<uint8_t>(400, 0xA5)}),
         Parser::prNoEndMark, mediaAt + 8 + 100, false},
        // (The data ends before they would: kept to its end.)
        {"index first, cut before its samples at the data's end", concat({head, sized(mediaAt + 8), after}),
         Parser::prNoEndMark, mediaAt + after.size(), false},
        {"samples inside the index", concat({head, sized(uint32_t(head.size())), media, after}), Parser::prEndFound,
         mediaAt + media.size(), false},
        {"index last, ending with a text", textLast, Parser::prEndFound, textLast.size() - after.size(), true},
        {"index last, zeros in its text", concat({head, media, tail(zerosInText), after}), Parser::prEndFound,
         textLast.size() - after.size(), false},
        {"index last, ending with a number", concat({head, media, tail(tempo), after}), Parser::prEndFound,
         textLast.size() - after.size() - 3, false},
        {"index last, ending with a 3GPP title", concat({head, media, tail(title), after}), Parser::prEndFound,
         textLast.size() - after.size() - text.size() + title.size(), true},
        {"index last, then a meta placing no items",
         concat({head, media, tail(text), atom("meta", {0, 0, 0, 0}), after}), Parser::prEndFound,
         textLast.size() - after.size() + 12, false},
        {"index last, a chunk outside the media data",
         concat({head, media, atom("moov", concat({soundTrack(8, {60, 40}), text})), after}), Parser::prEndFound,
         textLast.size() - after.size(), false},
        {"index last, ending with a 3GPP year", concat({head, media, tail(year), after}), Parser::prEndFound,
         textLast.size() - after.size() - text.size() + year.size(), false},
    });
}

// What may stand after the leaf that ends an index: zero padding proves
// nothing new; text runs a text last on (a cut there followed by text); a
// table of numbers last holds only where the track's other tables check it.
TEST(QTParser, WhatFollowsTheLastLeafOfAnIndexLast) {
    const std::vector<uint8_t> after(40, 0xA5);
    const auto head = ftyp("isom", {});
    const auto media = atom("mdat", std::vector<uint8_t>(100, 7));
    const auto text = userData("\xA9nam", 1, textBytes("Probe"));
    const auto textIndex = atom("moov", concat({soundTrack(uint32_t(head.size() + 8), {60, 40}), text}));
    // Without user data the sample groups are the last leaf, so the final run of the sbgp holds
    // the last bytes of the file.
    const auto grouped = [&](const std::vector<uint8_t>& groups) {
        return atom("moov", soundTrack(uint32_t(head.size() + 8), {60, 40}, groups));
    };
    // Twenty zeros and the header, 28 bytes in all; the non-zero variant below has the same size.
    const auto padding = atom("free", std::vector<uint8_t>(20, 0));
    const auto file = concat({head, media, textIndex});
    // Rebuilds the index with the same groups to get its length, since each run adds 8 bytes and
    // each description 2.
    const auto groupsEnd = [&](const std::vector<uint8_t>& groups) {
        return head.size() + media.size() + grouped(groups).size();
    };
    // The track has two samples. Runs {1, 2} and {1, 1} cover both and name existing descriptions,
    // so the tail counts as checked; a run of three samples, or one naming description 7 of 1,
    // still ends the file but leaves the tail unchecked.
    expectEnds({
        {"a text last, other bytes after", concat({file, after}), Parser::prEndFound, file.size(), true},
        {"a text last, then text", concat({file, textBytes("and more text after it")}), Parser::prEndFound,
         file.size(), false},
        {"a text last, then non-ASCII text", concat({file, textBytes("\xC3\xA9t\xC3\xA9 \xC3\xA0 la plage")}),
         Parser::prEndFound, file.size(), false},
        {"a text last, the medium ending there", file, Parser::prEndFound, file.size(), true},
        {"then zero padding", concat({file, padding, after}), Parser::prEndFound, file.size() + padding.size(), true},
        {"then zero padding, then text", concat({file, padding, textBytes("and more text after it")}),
         Parser::prEndFound, file.size() + padding.size(), true},
        {"then padding that is not zeros", concat({file, atom("free", std::vector<uint8_t>(20, 1)), after}),
         Parser::prEndFound, file.size() + 28, false},
        {"sample groups covering the samples", concat({head, media, grouped(rollGroups(1, {{2, 1}})), after}),
         Parser::prEndFound, groupsEnd(rollGroups(1, {{2, 1}})), true},
        {"sample groups in two runs", concat({head, media, grouped(rollGroups(2, {{1, 2}, {1, 1}})), after}),
         Parser::prEndFound, groupsEnd(rollGroups(2, {{1, 2}, {1, 1}})), true},
        {"sample groups covering more samples", concat({head, media, grouped(rollGroups(1, {{3, 1}})), after}),
         Parser::prEndFound, groupsEnd(rollGroups(1, {{3, 1}})), false},
        {"the last run naming no description", concat({head, media, grouped(rollGroups(1, {{2, 0}})), after}),
         Parser::prEndFound, groupsEnd(rollGroups(1, {{2, 0}})), false},
        {"the last run naming a description not there", concat({head, media, grouped(rollGroups(1, {{2, 7}})), after}),
         Parser::prEndFound, groupsEnd(rollGroups(1, {{2, 7}})), false},
    });
}

namespace {

// A HEIF image's index: a handler, the locations of items 1, 2, ... each
// `length` bytes at the file offsets given, a property of each, then `last`.
std::vector<uint8_t> imageIndex(const std::vector<uint32_t>& offsets, uint32_t length,
                                const std::vector<uint8_t>& last) {
    ByteWriter hdlr, iloc, ispe, ipma, meta;
    hdlr.be32(0).be32(0).text("pict").zeros(12).u8(0);
    // 0x44 makes extent offsets and lengths 4 bytes each, and the zero after it leaves out the
    // base offset, so the offsets written below count from the start of the file.
    iloc.be32(0).u8(0x44).u8(0).be16(uint32_t(offsets.size()));
    ipma.be32(0).be32(uint32_t(offsets.size()));
    for (uint32_t item = 1; item <= offsets.size(); ++item) {
        // Item number, data reference 0 (this file), then a single extent.
        iloc.be16(item).be16(0).be16(1).be32(offsets[item - 1]).be32(length);
        // One property for the item: the high bit of 0x81 marks it essential and the low bits name
        // property 1, the only one in ipco.
        ipma.be16(item).u8(1).u8(0x81);
    }
    ispe.be32(0).be32(64).be32(48);
    const auto iprp = atom("iprp", concat({atom("ipco", atom("ispe", ispe.bytes)), atom("ipma", ipma.bytes)}));
    // `last` comes after the locations and properties, so a break in it happens only once the
    // items have been placed. When it is empty, the ipma is the final leaf.
    meta.be32(0).raw(atom("hdlr", hdlr.bytes)).raw(atom("iloc", iloc.bytes)).raw(iprp).raw(last);
    return atom("meta", meta.bytes);
}

}  // namespace

// An image's index (a top-level meta) proves its end only when it comes
// last, its last leaf naming the items placed inside the media data.
TEST(QTParser, ImageItemsAndIndexTailProveTheEnd) {
    const std::vector<uint8_t> after(40, 0x5A);
    const auto head = ftyp("mif1", {"mif1", "heic"});
    const auto media = atom("mdat", std::vector<uint8_t>(100, 7));
    // The first byte inside the mdat when the index comes last: 24 bytes of ftyp and 8 of atom
    // header make 32.
    const uint32_t mediaAt = uint32_t(head.size() + 8);
    ByteWriter reference, badReference, overrun;
    // Item 2 is a thumbnail of one other item, item 1; both are in the locations.
    reference.be32(0).raw(atom("thmb", {0, 2, 0, 1, 0, 1}));
    // Same length as the good reference, but it names item 3, and only items 1 and 2 are placed.
    badReference.be32(0).raw(atom("thmb", {0, 2, 0, 1, 0, 3}));
    // Claims 200 bytes but brings 12, so it overruns the meta that holds it.
    overrun.be32(200).text("iref").zeros(4);
    // Two items of 50 bytes fill the 100-byte payload of the media data exactly.
    const auto last = [&](const std::vector<uint8_t>& tail) {
        return imageIndex({mediaAt, mediaAt + 50}, 50, tail);
    };
    // Offsets have a fixed width, so the size measured here also holds for an index with other
    // offsets and no extra tail.
    const uint32_t indexSize = uint32_t(last({}).size());
    // The media data moves back by the size of the index. The size of `tail` is not added, so with
    // the overrunning iref the items are still placed as if the index had no tail.
    const auto first = [&](const std::vector<uint8_t>& tail) {
        return imageIndex({mediaAt + indexSize, mediaAt + indexSize + 50}, 50, tail);
    };
    const auto indexLast = concat({head, media, last({})});
    const auto broken = concat({head, first(overrun.bytes), after});
    // Swapping index and media data does not change the total, so indexLast.size() is also the end
    // of the index-first file, and the place where its items would stop when the media data is
    // gone.
    expectEnds({
        {"index last, ending with properties", concat({indexLast, after}), Parser::prEndFound, indexLast.size(), true},
        {"index last, ending with a reference", concat({head, media, last(atom("iref", reference.bytes)), after}),
         Parser::prEndFound, indexLast.size() + 8 + reference.size(), true},
        {"index last, referring to an item not placed",
         concat({head, media, last(atom("iref", badReference.bytes)), after}), Parser::prEndFound,
         indexLast.size() + 8 + badReference.size(), false},
        {"index last, an item outside the media data",
         concat({head, media, imageIndex({mediaAt, 8}, 50, {}), after}), Parser::prEndFound, indexLast.size(), false},
        {"index first, its items after it", concat({head, first({}), media, after}), Parser::prEndFound,
         indexLast.size(), false},
        {"index first, cut before its items", concat({head, first({}), after, std::vector<uint8_t>(400, 0xA5)}),
         Parser::prNoEndMark, indexLast.size(), false},
        {"index breaking after the locations", concat({broken, std::vector<uint8_t>(400, 0xA5)}), Parser::prNoEndMark,
         head.size() + indexSize + 8 + 100, false},
        // (The data ends before they would: kept to its end.)
        {"index first, cut before its items at the data's end", concat({head, first({}), after}), Parser::prNoEndMark,
         head.size() + first({}).size() + after.size(), false},
    });
}

TEST(QTParser, AtomWithA64BitSize) {
    // Size 1: the real size follows the type.
    ByteWriter w;
    // The 64-bit size counts the whole 16-byte header: 4 for the size, 4 for the type and 8 for
    // the large size itself.
    w.raw(ftyp("isom", {})).be32(1).text("mdat").be64(16 + 300).zeros(300).raw(atom("moov", track("vide", 64, 48)));
    Parsed<QTParser> parsed(w.bytes, Parser::pfAll);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getEndOffset(), w.size());
    EXPECT_EQ(parsed.parser.getWidth(), 64u);

    // A 64-bit size smaller than its own header is no atom.
    ByteWriter bad;
    bad.raw(ftyp("isom", {})).be32(1).text("mdat").be64(8).zeros(64);
    // The walk must stop in front of the bad atom, which leaves the end at the 16 bytes of the
    // ftyp.
    EXPECT_EQ(Parsed<QTParser>(bad.bytes, Parser::pfAll).parser.getEndOffset(), ftyp("isom", {}).size());
}

TEST(QTParser, DeeplyNestedContainersFailQuickly) {
    // 100,000 moov headers, each holding the rest.
    const size_t depth = 100000;
    ByteWriter w;
    // Each size covers all the headers that remain: 800,000 for the outermost, 8 for the
    // innermost, which is empty. No child overruns its parent, so depth is the only thing wrong
    // with the chain.
    for (size_t i = 0; i < depth; ++i) w.be32(uint32_t(8 * (depth - i))).text("moov");
    const auto started = std::chrono::steady_clock::now();
    Parsed<QTParser> parsed(w.bytes, Parser::pfAll);
    EXPECT_EQ(parsed.result, Parser::prNotThisFormat);
    // A generous limit for slow machines; it catches a walk whose cost grows with the square of
    // the depth, not small slowdowns.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Within the limit the same chain is walked.
    ByteWriter shallow;
    // One level below maxDepth, so a change to the limit moves this check along with it.
    for (size_t i = 0; i < QTParser::maxDepth - 1; ++i) shallow.be32(uint32_t(8 * (QTParser::maxDepth - 1 - i))).text("moov");
    EXPECT_EQ(Parsed<QTParser>(shallow.bytes, Parser::pfAll).result, Parser::prEndFound);
}

TEST(QTParser, ChildBeyondItsContainerOrImplausibleSampleEntryFails) {
    ByteWriter child;
    // The trak claims 50 bytes where the moov has 16 left. Here the moov is the file's first atom,
    // so the whole file is refused; the same break behind a ftyp and an mdat gives prNoEndMark
    // instead.
    child.be32(50).text("trak").zeros(8);
    EXPECT_EQ(Parsed<QTParser>(atom("moov", child.bytes), Parser::pfAll).result, Parser::prNotThisFormat);

    ByteWriter hdlr;
    // The handler goes before the stsd because the layout of a sample entry depends on the kind of
    // track, and the entry does not state it.
    hdlr.be32(0).be32(0).text("soun").zeros(12);
    // The two files differ in nothing but the four-character format, so that alone decides between
    // them.
    for (const auto& [format, result] : {std::pair<std::string, int>{"mp4a", Parser::prEndFound}, {".mp3", Parser::prNotThisFormat}}) {
        ByteWriter stsd;
        // The entry's 36 bytes end with the sample rate in 16.16 fixed point: 44100 in the upper
        // half, zero as the fraction. Channels (2) and bits per sample (16) come before it.
        stsd.be32(0).be32(1).be32(36).text(format).zeros(8).be16(0).be16(0).zeros(4).be16(2).be16(16).zeros(4).be16(44100).be16(0);
        Parsed<QTParser> parsed(atom("moov", concat({atom("hdlr", hdlr.bytes), atom("stsd", stsd.bytes)})), Parser::pfAll);
        EXPECT_EQ(parsed.result, result) << format;
        if (result == Parser::prEndFound) {
            EXPECT_EQ(parsed.parser.getAudioChannels(), 2u);
            EXPECT_EQ(parsed.parser.getAudioSampleRate(), 44100u);
        }
    }
}

TEST(QTParser, CreationTimeAndDurationFromTheMovieHeader) {
    const uint64_t t2021 = 1614834367;  // 2021-03-04 05:06:07 UTC
    const struct {
        uint8_t version;
        uint64_t created, modified;
        uint64_t expected;  // seconds since 1970, 0 = none
    } cases[] = {
        {0, secondsTo1970 + t2021, 0, t2021},
        {1, secondsTo1970 + t2021, 5, t2021},
        {0, 0, secondsTo1970 + 100, 100},  // modification time instead
        {0, 0, secondsTo1970, 0},          // both at or before 1970
    };
    for (const auto& c : cases) {
        // 1500 units at 600 per second make the 2.5 seconds expected for each case.
        const auto bytes = atom("moov", movieHeader(c.version, c.created, c.modified, 600, 1500));
        Parsed<QTParser> parsed(bytes, Parser::pfAll);
        // The parser reports microseconds, so 100 seconds past 1970 must come back as 100,000,000,
        // and a missing time as 0.
        EXPECT_EQ(parsed.parser.getCreationTime(), c.expected * 1000000) << int(c.version);
        EXPECT_FLOAT_EQ(parsed.parser.getDuration(), 2.5f);

        const UtcTimeZone utc;
        auto view = viewOf(bytes);
        FileInfo info;
        // The same bytes go through the handler as well, to check what it passes on from the
        // parser to the FileInfo.
        ASSERT_TRUE(FileTypeQuickTime(view.get(), bytes.size(), &info).analyze());
        // A missing time must leave the element out, not show up as a date in 1970.
        EXPECT_EQ(info.isPresent(fieTimeStamp), c.expected != 0);
        if (c.expected == t2021) { EXPECT_EQ(info.getTimeStamp(), "2021/03/04 05:06:07"); }
        EXPECT_EQ(info.getElementText(fieDuration), "2.5");
    }
}

TEST(QTParser, FfmpegMovieWithA64BitMdatSize) {
    // ffmpeg reserves a "free" atom before mdat for this: turning the pair
    // into one mdat with a 64-bit size keeps every offset in place.
    const std::string path = Fixtures::get().path("mp4");
    if (path.empty()) GTEST_SKIP() << "ffmpeg could not make the mp4 file";
    std::vector<uint8_t> bytes = readFile(path);
    const uint8_t pair[] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(pair), std::end(pair));
    // Must stop the test, as the lines below index from this position.
    ASSERT_NE(at, bytes.end());
    const size_t free = size_t(at - bytes.begin());
    // Skips the free atom (8 bytes) and the size of the next one (4) to reach its type, making
    // sure that the match really is the pair to be merged.
    ASSERT_EQ(std::string(bytes.begin() + free + 12, bytes.begin() + free + 16), "mdat");
    const uint64_t mdat = ByteReader(bytes).be32(free + 8);
    ByteWriter header;
    // The new 16-byte header takes the place of both 8-byte ones. An old size of 1000 meant 992
    // bytes of media, and 992 + 16 is 1008, the old size plus 8.
    header.be32(1).text("mdat").be64(mdat + 8);
    std::copy(header.bytes.begin(), header.bytes.end(), bytes.begin() + free);

    Parsed<QTParser> parsed(bytes, Parser::pfAll);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    // The patch overwrites bytes without adding any, so the end must still be the full length of
    // the file.
    EXPECT_EQ(parsed.parser.getEndOffset(), bytes.size());
    // An independent check of the duration, left out when the tool is not installed; the parser
    // checks above run either way.
    if (haveTool("ffprobe")) {
        const std::string patched = Fixtures::get().folder() / "largesize.mp4";
        writeFile(patched, bytes);
        const double duration = std::atof(runTool("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(patched)).c_str());
        EXPECT_NEAR(parsed.parser.getDuration(), duration, 0.05);
    }
}

TEST(QTKParser, CamerasSizesAndEnds) {
    ByteWriter qktk;
    // Height comes before width: 480 at offset 544, 640 at offset 546.
    qktk.text("qktk").zeros(4).be32(0).zeros(544 - 12).be16(480).be16(640).zeros(100);
    ByteWriter qktn150;
    // The sixth byte, 0 here and 1 in the next file, is what sets the two qktn headers apart at
    // their start. The 600 stands at offset 8, and the 1000 at 608, which is 8 bytes past the
    // position that 600 gives.
    qktn150.text("qktn").u8(0).u8(0).zeros(2).be32(600).zeros(600 - 12).zeros(8).be32(1000).zeros(8);
    ByteWriter qktn200;
    // The 2000 stands at offset 570, behind two 0x7FFF values at 564 and 566. Neither qktn file
    // contains 640 or 480, yet both are expected to report that size.
    qktn200.text("qktn").u8(0).u8(1).zeros(2).be32(0).zeros(560 - 12).zeros(4).u8(0x7F).u8(0xFF).u8(0x7F).u8(0xFF)
        .zeros(2).be32(2000).zeros(40);
    const struct {
        std::vector<uint8_t> bytes;
        const char* model;
        uint32_t width, height;
        int result;
        uint64_t end;
    } cases[] = {
        {qktk.bytes, "QuickTake 100", 640, 480, Parser::prNoEndMark, 0},
        {qktn150.bytes, "QuickTake 150", 640, 480, Parser::prEndFound, 600 + 1000 + 12},
        {qktn200.bytes, "QuickTake 200", 640, 480, Parser::prEndFound, 2000 + 700},
    };
    // The expected ends, 1612 and 2700, lie well past the few hundred bytes built here: the parser
    // reports the end computed from the header and does not cut it to the data.
    for (const auto& c : cases) {
        Parsed<QTKParser> parsed(c.bytes, Parser::pfAll);
        EXPECT_EQ(parsed.result, c.result) << c.model;
        EXPECT_EQ(parsed.parser.getDeviceModel(), c.model);
        EXPECT_EQ(parsed.parser.getWidth(), c.width) << c.model;
        EXPECT_EQ(parsed.parser.getHeight(), c.height) << c.model;
        EXPECT_EQ(parsed.parser.getEndOffset(), c.end) << c.model;

        auto view = viewOf(c.bytes);
        FileInfo info;
        ASSERT_TRUE(FileTypeQTK(view.get(), c.bytes.size(), &info).analyze());
        EXPECT_EQ(info.getFileType(), ftQTK);
        // The parser gives the bare model; the maker's name in front is added by the handler.
        EXPECT_EQ(info.getElementText(fieDeviceName), std::string("Apple ") + c.model);
        EXPECT_FALSE(info.isPresent(fieEstimatedFileSize));
    }
    // The signature matches, but six bytes are too few for the header, so the file is refused
    // rather than half read.
    EXPECT_EQ(Parsed<QTKParser>(std::vector<uint8_t>{'q', 'k', 't', 'k', 0, 0}, Parser::pfAll).result, Parser::prNotThisFormat);
}
