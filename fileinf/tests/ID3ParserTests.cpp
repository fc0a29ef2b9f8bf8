// ID3 tags built byte by byte: version 1, versions 2.2 to 2.4, their frame
// texts, dates and failures.
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>

#include "AudioTestBuilder.h"
#include "TiffTestSupport.h"
#include "fileinf/ID3Parser.h"
#include "framework/TimeUtils.h"
#include "testsupport/LogCapture.h"

using namespace AudioTest;
using FileInf::ID3Parser;
using FileInf::Parser;

namespace {

// The tag parsed at `begin` of a view over `bytes`.
struct ParsedTag {
    ParsedTag(const Bytes& bytes, uint32_t flags = Parser::pfAll, uint64_t begin = 0)
        : view(TiffTest::memoryView(bytes)), tag(view.get(), begin), result(tag.parse(flags)) {}
    std::unique_ptr<FileInfTest::MemoryDataView> view;
    ID3Parser tag;
    int result;
};

std::string localText(uint64_t time) { return time ? Utils::formatLocalTime(time, true, false) : "none"; }

}  // namespace

TEST(ID3Parser, Version1Tag) {
    const std::string thirty(30, 'x');
    ParsedTag parsed(concat({id3v1(thirty, "Artist", "Album", 17), Bytes(100, 0)}));
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.tag.getEndOffset(), 128u);
    EXPECT_EQ(parsed.tag.getFileType(), ftCount);
    EXPECT_EQ(parsed.tag.getTitle(), thirty);  // no zero byte: all 30 letters
    EXPECT_EQ(parsed.tag.getArtist(), "Artist");
    EXPECT_EQ(parsed.tag.getAlbum(), "Album");
    EXPECT_EQ(parsed.tag.getGenre(), "Rock");

    ParsedTag noGenre(id3v1("T", "", "", 200));
    EXPECT_EQ(noGenre.result, Parser::prEndFound);
    EXPECT_EQ(noGenre.tag.getGenre(), "");

    // Without metadata only the length.
    ParsedTag sizing(id3v1("T", "A", "B", 1), Parser::pfEndOffset);
    EXPECT_EQ(sizing.tag.getEndOffset(), 128u);
    EXPECT_EQ(sizing.tag.getTitle(), "");
}

TEST(ID3Parser, SynchsafeTagSizeKeepsTopBits) {
    const struct {
        Bytes size;
        uint64_t end;
    } rows[] = {
        {{0x00, 0x00, 0x02, 0x01}, 267},
        {{0x00, 0x00, 0x00, 0x80}, 138},  // a set top bit is not cleared
        {{0x00, 0x00, 0x01, 0x80}, 138},  // ... and falls on the lowest bit of the byte before
        {{0x7F, 0x7F, 0x7F, 0x7F}, 10 + (1u << 28) - 1},
        {{0xFF, 0x7F, 0x7F, 0x7F}, 10 + (1u << 29) - 1},
    };
    for (const auto& row : rows) {
        Bytes header = {'I', 'D', '3', 3, 0, 0};
        append(header, row.size);
        ParsedTag parsed(header, Parser::pfEndOffset);
        EXPECT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.tag.getEndOffset(), row.end);
    }
}

TEST(ID3Parser, Version23SizesArePlainBigEndian) {
    const Bytes picture = id3Frame(3, "APIC", Bytes(300, 0x80));
    ParsedTag parsed(id3Tag(3, concat({picture, id3Text(3, "TIT2", "After the picture")}), 64));
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.tag.getTitle(), "After the picture");
    EXPECT_EQ(parsed.tag.getEndOffset(), 10 + picture.size() + 10 + 18 + 64);
}

TEST(ID3Parser, FramesOfEachVersion) {
    for (uint8_t major : {3, 4}) {
        SCOPED_TRACE(int(major));
        const Bytes frames = concat({id3Text(major, "TIT2", "Title"), id3Text(major, "TPE1", "Artist"),
                                     id3Text(major, "TALB", "Album"), id3Text(major, "TCOP", "(C) Someone"),
                                     id3Text(major, "TOFN", "orig.wav"), id3Text(major, "TRCK", "7/12"),
                                     id3Text(major, "TLEN", "250"), id3Text(major, "TCON", "17"),
                                     id3Frame(major, "PRIV", Bytes(200, 0x7F))});
        ParsedTag parsed(id3Tag(major, frames, 20));
        ASSERT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.tag.getTitle(), "Title");
        EXPECT_EQ(parsed.tag.getArtist(), "Artist");
        EXPECT_EQ(parsed.tag.getAlbum(), "Album");
        EXPECT_EQ(parsed.tag.getCopyright(), "(C) Someone");
        EXPECT_EQ(parsed.tag.getOriginalFileName(), "orig.wav");
        EXPECT_EQ(parsed.tag.getTrackNumber(), 7);
        EXPECT_FLOAT_EQ(parsed.tag.getDuration(), 0.25f);
        EXPECT_EQ(parsed.tag.getGenre(), "Rock");
    }
    LogCapture log;
    const Bytes v22 = concat({id3Text(2, "TT2", "Old title"), id3Text(2, "TP1", "Old artist"),
                              id3Text(2, "TAL", "Old album"), id3Text(2, "TRK", "3"), id3Text(2, "TYE", "1999"),
                              id3Text(2, "TCR", "Old copyright"), id3Text(2, "TOF", "old.wav")});
    ParsedTag parsed(id3Tag(2, v22));
    ASSERT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.tag.getTitle(), "Old title");
    EXPECT_EQ(parsed.tag.getArtist(), "Old artist");
    EXPECT_EQ(parsed.tag.getAlbum(), "Old album");
    EXPECT_EQ(parsed.tag.getTrackNumber(), 3);
    EXPECT_EQ(parsed.tag.getCopyright(), "Old copyright");
    EXPECT_EQ(parsed.tag.getOriginalFileName(), "old.wav");
    EXPECT_TRUE(log.contains(Log::llDebug, "TYE='1999'"));
}

TEST(ID3Parser, GenreTrackAndLengthTexts) {
    const struct {
        std::vector<std::pair<const char*, const char*>> frames;
        std::string genre;
        int32_t track;
        float duration;
    } rows[] = {
        {{{"TCON", "(17)"}}, "(17)", 0, 0},
        {{{"TCON", "17"}}, "Rock", 0, 0},
        {{{"TCON", "0"}}, "0", 0, 0},
        {{{"TCON", "Jazz"}, {"TCON", "200"}}, "Jazz", 0, 0},  // no name: the genre stays
        {{{"TCON", "Rock"}}, "Rock", 0, 0},
        {{{"TRCK", "08"}}, "", 0, 0},  // an invalid octal number: 0
        {{{"TRCK", "0x10"}}, "", 16, 0},
        {{{"TLEN", "250"}}, "", 0, 0.25f},
        {{{"TLEN", "abc"}}, "", 0, 0},
    };
    for (const auto& row : rows) {
        Bytes frames;
        for (const auto& [id, text] : row.frames) append(frames, id3Text(3, id, text));
        ParsedTag parsed(id3Tag(3, frames));
        SCOPED_TRACE(row.frames.back().second);
        ASSERT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.tag.getGenre(), row.genre);
        EXPECT_EQ(parsed.tag.getTrackNumber(), row.track);
        EXPECT_FLOAT_EQ(parsed.tag.getDuration(), row.duration);
    }
}

TEST(ID3Parser, DatesAreLocalTime) {
    ScopedTimeZone zone("XXX-5:30");
    const struct {
        const char* text;
        const char* local;
    } rows[] = {
        {"2004-07-15T10:20", "2004/07/15 10:20:00"},
        {"2004-07-15T10:20:30", "2004/07/15 10:20:30"},
        {"2004-07-15T24:00", "none"},
        {"2004-7-15", "2004/01/15 00:00:00"},  // a one-character month is ignored
        {"2004", "2004/01/01 00:00:00"},
        {"2004-13", "none"},
        {"2004-02-30x", "2004/02/01 00:00:00"},  // "30x" has three characters: ignored
        {"04-07-15", "none"},
        {"20a4", "none"},
        {"1969-12-31", "none"},  // before 1970: no time stamp
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(localText(ID3Parser::parseDate(row.text)), row.local);
    }
    // 2004-07-15 00:00 at UTC+5:30.
    EXPECT_EQ(ID3Parser::parseDate("2004-07-15"), (1089849600ull - 19800) * 1000000);
}

TEST(ID3Parser, DateFramePrecedence) {
    ScopedTimeZone zone("UTC0");
    const struct {
        std::vector<std::pair<const char*, const char*>> frames;
        const char* local;
    } rows[] = {
        {{{"TDRC", "2001"}, {"TDOR", "1999"}}, "1999/01/01 00:00:00"},
        {{{"TDOR", "1999"}, {"TDRC", "2001"}}, "1999/01/01 00:00:00"},
        {{{"TDRC", "2001"}, {"TDRL", "2002"}}, "2001/01/01 00:00:00"},
        {{{"TDRC", "bad"}, {"TDRL", "2002"}}, "2002/01/01 00:00:00"},
    };
    for (const auto& row : rows) {
        Bytes frames;
        for (const auto& [id, text] : row.frames) append(frames, id3Text(4, id, text));
        ParsedTag parsed(id3Tag(4, frames));
        ASSERT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(localText(parsed.tag.getTimeStamp()), row.local);
    }
}

TEST(ID3Parser, TextEncodings) {
    const struct {
        Bytes data;
        std::string text;
    } rows[] = {
        {{1, 0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, "AB"},
        {{1, 0xFE, 0xFF, 0x00, 0x41}, "A"},
        {{1, 0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, "A"},  // a zero unit ends the text
        {{1, 0xFF, 0xFE, 0x41, 0x00, 0x42}, "A"},                    // a half unit is dropped
        {{1, 0xFF, 0xFE, 0xE9, 0x00}, "\xC3\xA9"},
        {{2, 0x00, 0x41, 0x00, 0x42}, "AB"},
        {{3, 0xC3, 0xA9, 0x00, 0x41}, "\xC3\xA9"},
        {{0, 'x', 'y'}, "xy"},
        {{1}, ""},
    };
    for (const auto& row : rows) {
        ParsedTag parsed(id3Tag(3, id3Frame(3, "TIT2", row.data), 4));
        ASSERT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.tag.getTitle(), row.text);
    }

    LogCapture log;
    ParsedTag parsed(id3Tag(3, concat({id3Frame(3, "TIT2", {4, 'x'}), id3Text(3, "TPE1", "Still read")})));
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.tag.getTitle(), "");
    EXPECT_EQ(parsed.tag.getArtist(), "Still read");
    EXPECT_TRUE(log.contains(Log::llError, "Unsupported ID3 string encoding 4"));
}

TEST(ID3Parser, UnsynchronisationDropsTheZeroAfterFF) {
    // Frame "TIT2" with the text FF E0 FF 41, written with a 00 after the
    // first FF (as unsynchronisation inserts it).
    Bytes frame = id3Frame(3, "TIT2", {0, 0xFF, 0xE0, 0xFF, 0x41});
    frame.insert(frame.begin() + 12, 0x00);
    ParsedTag parsed(id3Tag(3, frame, 0, 0x80));
    ASSERT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.tag.getTitle(), "\xFF\xE0\xFF\x41");
    // The tag's length counts the bytes as stored.
    EXPECT_EQ(parsed.tag.getEndOffset(), 10 + frame.size());
}

TEST(ID3Parser, ExtendedHeadersAndFooterMagic) {
    // 2.4: the synchsafe extended-header size counts itself.
    Bytes ext24 = synchsafe(6);
    append(ext24, Bytes{1, 0});
    ParsedTag v24(id3Tag(4, concat({ext24, id3Text(4, "TIT2", "Four")}), 0, 0x40));
    EXPECT_EQ(v24.tag.getTitle(), "Four");
    // 2.3: 4 plus the big-endian size.
    Bytes ext23;
    be32(ext23, 6);
    append(ext23, Bytes(6, 0));
    ParsedTag v23(id3Tag(3, concat({ext23, id3Text(3, "TIT2", "Three")}), 0, 0x40));
    EXPECT_EQ(v23.tag.getTitle(), "Three");
    // 2.2 with the flag is compressed: only its length is known.
    ParsedTag v22(id3Tag(2, id3Text(2, "TT2", "Two"), 0, 0x40));
    EXPECT_EQ(v22.result, Parser::prEndFound);
    EXPECT_EQ(v22.tag.getTitle(), "");
    // A tag read from a "3DI" footer takes its body from the bytes after it.
    ParsedTag footer(id3Tag(4, id3Text(4, "TIT2", "Footer"), 0, 0, "3DI"));
    EXPECT_EQ(footer.result, Parser::prEndFound);
    EXPECT_EQ(footer.tag.getTitle(), "Footer");
    // Not a tag.
    EXPECT_EQ(ParsedTag(Bytes{'I', 'D', '4', 3, 0, 0, 0, 0, 0, 0}).result, Parser::prNotThisFormat);
}

TEST(ID3Parser, WalkStopsAtPaddingAndAtFramesPastTheBody) {
    // Padding ends the walk; a frame claiming more than the body ends it too.
    Bytes tooLong = id3Text(3, "TPE1", "Cut");
    tooLong[7] = 200;
    ParsedTag parsed(id3Tag(3, concat({id3Text(3, "TIT2", "Kept"), tooLong})));
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.tag.getTitle(), "Kept");
    EXPECT_EQ(parsed.tag.getArtist(), "");
    ParsedTag padded(id3Tag(3, concat({id3Text(3, "TIT2", "Kept"), Bytes(20, 0), id3Text(3, "TPE1", "Hidden")})));
    EXPECT_EQ(padded.tag.getArtist(), "");
}

// Regression: an empty text frame ending exactly at the body's end made the
// reader look for its encoding byte past the body and refuse the whole tag.
TEST(ID3Parser, EmptyFrameAtTheEndOfTheBody) {
    for (uint8_t encoding : {0, 1}) {
        Bytes last = id3Frame(3, "TPE1", encoding == 0 ? Bytes{} : Bytes{1});
        ParsedTag parsed(concat({id3Tag(3, concat({id3Text(3, "TIT2", "Title"), last})), Bytes(8, 0xAA)}));
        EXPECT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.tag.getTitle(), "Title");
        EXPECT_EQ(parsed.tag.getArtist(), "");
    }
}

TEST(ID3Parser, BodyBeyondTheViewFailsWithoutAReservationOfItsClaim) {
    // A 1 KiB view whose tag claims 256 MiB: no metadata reads only the
    // header; with metadata the copy fails at the view's end, having reserved
    // no more than the view holds.
    Bytes bytes = {'I', 'D', '3', 4, 0, 0};
    append(bytes, synchsafe((256u << 20) - 1));
    append(bytes, id3Text(4, "TIT2", "Title"));
    bytes.resize(1024, 0x41);
    ParsedTag sizing(bytes, Parser::pfEndOffset);
    EXPECT_EQ(sizing.result, Parser::prEndFound);
    EXPECT_EQ(sizing.tag.getEndOffset(), 10 + (256ull << 20) - 1);

    const size_t before = mallinfo2().hblkhd + mallinfo2().uordblks;
    ParsedTag parsed(bytes);
    const size_t during = mallinfo2().hblkhd + mallinfo2().uordblks;
    EXPECT_EQ(parsed.result, Parser::prNotThisFormat);
    EXPECT_LT(during - before, size_t(1) << 20);
}

TEST(ID3Parser, TagAtAnOffsetAndShortData) {
    Bytes bytes(100, 0x11);
    append(bytes, id3Tag(3, id3Text(3, "TIT2", "Inside")));
    ParsedTag parsed(bytes, Parser::pfAll, 100);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.tag.getTitle(), "Inside");
    EXPECT_EQ(parsed.tag.getEndOffset(), bytes.size() - 100);
    // Fewer than three bytes, or a version-1 tag cut short, are no tag.
    auto view = TiffTest::memoryView(Bytes{'T', 'A', 'G'});
    ID3Parser atEnd(view.get(), 511);
    EXPECT_EQ(atEnd.parse(Parser::pfAll), Parser::prNotThisFormat);
    ID3Parser shortV1(view.get(), 0);
    EXPECT_EQ(shortV1.parse(Parser::pfAll), Parser::prEndFound);  // the view pads to 512 bytes
    FileInfTest::MemoryDataView exact(Bytes{'T', 'A', 'G', 0}, 1, 4096);
    ID3Parser cut(&exact, 0);
    EXPECT_EQ(cut.parse(Parser::pfAll), Parser::prNotThisFormat);
}
