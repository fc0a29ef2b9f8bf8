// ADTS streams built frame by frame: the walk, its resynchronisation and the
// tags around the stream.
#include <gtest/gtest.h>

#include "AudioTestBuilder.h"
#include "TiffTestSupport.h"
#include "fileinf/AACParser.h"

using namespace AudioTest;
using FileInf::AACParser;
using FileInf::Parser;

namespace {

// The recognizer's way: end offset only.
struct ParsedAAC : Parsed<AACParser> {
    // The default asks for the end offset alone, so tests that need tag texts pass pfAll and those
    // that want no work done pass 0.
    explicit ParsedAAC(const Bytes& bytes, uint32_t flags = Parser::pfEndOffset) : Parsed(bytes, flags) {}
};

}  // namespace

TEST(AACParser, HeaderFields) {
    const Bytes h = AdtsFrame().bytes(0x1ABC);
    // The 13-bit length lies across three bytes: 0x1ABC gives 3 in the low two bits of byte 3,
    // 0x57 in byte 4 and 4 in the top three bits of byte 5. A value with bits in all of them shows
    // a wrong shift.
    EXPECT_EQ(FileInf::getADTSFrameLength(h.data()), 0x1ABC);
    auto view = TiffTest::memoryView(h);
    AACParser parser(view.get());
    EXPECT_TRUE(parser.isValidHeader(h.data()));
    const struct {
        const char* what;
        int byte;
        uint8_t value;
    } refused[] = {
        {"syncword", 1, 0xE1}, {"layer", 1, 0xF3}, {"sampling index 13", 2, 0x74}, {"length 0", 4, 0x00},
    };
    for (const auto& row : refused) {
        // A fresh valid header for each row, so that the one overwritten field is the only ground
        // for refusal.
        Bytes bad = AdtsFrame().bytes(8);
        bad[row.byte] = row.value;
        // Byte 4 is only the middle of the length; the bits in bytes 3 and 5 are cleared too, so
        // that the field as a whole declares 0.
        if (row.byte == 4) bad[3] &= 0xFC, bad[5] &= 0x1F;
        EXPECT_FALSE(parser.isValidHeader(bad.data())) << row.what;
    }
}

TEST(AACParser, HundredFramesMakeAStream) {
    // The threshold is a hundred frames: 99 good ones followed by other data are refused, and one
    // more makes the same layout a stream.
    EXPECT_EQ(ParsedAAC(concat({adtsFrames(99), Bytes(300, 0x33)})).result, Parser::prNotThisFormat);
    ParsedAAC full(concat({adtsFrames(100), Bytes(300, 0x33)}));
    EXPECT_EQ(full.result, Parser::prEndFound);
    EXPECT_EQ(full.parser.getFileType(), ftAAC);
    // 100 frames of 200 bytes end at 20000; the 300 bytes of 0x33 behind them are not counted.
    EXPECT_EQ(full.parser.getEndOffset(), 100u * 200);
    // Type set whatever the flags.
    ParsedAAC nothing(adtsFrames(100), 0);
    EXPECT_EQ(nothing.parser.getFileType(), ftAAC);
}

TEST(AACParser, StreamEndingAtTheViewsEnd) {
    // The data stops at 120 * 33 = 3960 bytes, so no header follows the last frame to confirm it,
    // and it must still count.
    FileInfTest::MemoryDataView exact(adtsFrames(120, 33), 1, 4096, false);
    AACParser parser(&exact);
    EXPECT_EQ(parser.parse(Parser::pfEndOffset), Parser::prEndFound);
    EXPECT_EQ(parser.getEndOffset(), 120u * 33);
}

TEST(AACParser, ResynchronisationAndFixedFields) {
    const struct {
        const char* what;
        Bytes stream;
        uint32_t frames;
    } rows[] = {
        {"three bytes forward", concat({adtsFrames(60), Bytes(3, 0), adtsFrames(60)}), 120},
        {"four bytes forward", concat({adtsFrames(60), Bytes(4, 0), adtsFrames(60)}), 60},
        {"one byte junk first", concat({Bytes{0x00}, adtsFrames(110)}), 110},
        {"profile", concat({adtsFrames(100), AdtsFrame{2}.bytes(200), adtsFrames(10)}), 100},
        {"sampling index", concat({adtsFrames(100), AdtsFrame{1, 3}.bytes(200), adtsFrames(10)}), 100},
        {"channels", concat({adtsFrames(100), AdtsFrame{1, 4, 6}.bytes(200), adtsFrames(10)}), 100},
        {"first frame is free", concat({AdtsFrame{0, 11, 1}.bytes(200), adtsFrames(10)}), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The zeros keep the stream from ending with the data. Only the frame count is compared,
        // because rows with 60 frames or 1 stay below the hundred that a stream needs.
        ParsedAAC parsed(concat({row.stream, Bytes(64, 0)}));
        EXPECT_EQ(parsed.parser.getFrameCount(), row.frames);
    }
    // Two bytes back: a frame one byte short of its declared length.
    Bytes shortFrame = adtsFrames(60);
    // Frame 60 still declares 200 bytes but loses its last two, so following its length lands two
    // bytes inside frame 61 and the walk has to step back to that header.
    shortFrame.erase(shortFrame.end() - 2, shortFrame.end());
    append(shortFrame, adtsFrames(60));
    ParsedAAC back(shortFrame);
    EXPECT_EQ(back.parser.getFrameCount(), 120u);
    // The end follows the real positions, 120 * 200 - 2 = 23998, and not the sum of the declared
    // lengths.
    EXPECT_EQ(back.parser.getEndOffset(), shortFrame.size());
}

TEST(AACParser, TagsAroundTheStream) {
    const Bytes frames = adtsFrames(120);
    const Bytes v1 = id3v1("Title", "Artist", "Album", 1);
    Bytes lyrics;
    append(lyrics, std::string("LYRICSBEGININD0000210EAL00005Words000033LYRICS200"));
    const Bytes leading = id3Tag(3, id3Text(3, "TIT2", "Leading"), 100);

    ParsedAAC withLeading(concat({leading, frames}));
    EXPECT_EQ(withLeading.result, Parser::prEndFound);
    // Offsets count from the start of the data, so a leading tag is part of the size.
    EXPECT_EQ(withLeading.parser.getEndOffset(), leading.size() + frames.size());
    Bytes brokenLeading = concat({leading, frames});
    // Byte 6 is the top seven bits of the ID3v2 size, so 0x7F there alone declares at least 127 *
    // 2^21 = 266338304 bytes and no frame can be found behind the tag.
    brokenLeading[6] = 0x7F;  // a tag far longer than the data
    EXPECT_EQ(ParsedAAC(brokenLeading, Parser::pfAll).result, Parser::prNotThisFormat);

    ParsedAAC tagged(concat({frames, v1, Bytes(50, 0)}));
    // An ID3v1 tag is 128 bytes, so the end moves from 24000 to 24128 and the 50 zeros stay
    // outside.
    EXPECT_EQ(tagged.parser.getEndOffset(), frames.size() + 128);
    ASSERT_NE(tagged.parser.getTag(), nullptr);
    ParsedAAC taggedMetadata(concat({frames, v1}), Parser::pfAll);
    EXPECT_EQ(taggedMetadata.parser.getTag()->getTitle(), "Title");
    ParsedAAC noEndFlag(concat({frames, v1}), 0);
    // Without the end flag a trailing tag does not move the end: it stays behind the last frame.
    EXPECT_EQ(noEndFlag.parser.getEndOffset(), frames.size());

    ParsedAAC lyricsThenTag(concat({frames, lyrics, v1}));
    // The lyrics block stands between the frames and the ID3v1 tag, and both have to be counted.
    EXPECT_EQ(lyricsThenTag.parser.getEndOffset(), frames.size() + lyrics.size() + 128);

    // A footer within three frame lengths of the last frame's start is seen;
    // one further away is not.
    const Bytes footer = id3Tag(4, id3Text(4, "TIT2", "F"), 0, 0, "3DI");
    // The last frame starts at 23800, so three frame lengths reach to 24400. This footer starts at
    // 24350, inside that range; the one below starts at 24420, outside it.
    ParsedAAC near(concat({frames, Bytes(350, 0), footer, Bytes(100, 0)}));
    EXPECT_EQ(near.parser.getEndOffset(), frames.size() + 350 + footer.size());
    ParsedAAC far(concat({frames, Bytes(420, 0), footer, Bytes(100, 0)}));
    EXPECT_EQ(far.parser.getEndOffset(), frames.size());
}

TEST(AACParser, TinyFramesEndTheWalk) {
    // Frames shorter than their header, or than a step back to them, must not
    // walk backwards or round in circles.
    for (uint32_t length = 1; length < 7; ++length) {
        Bytes stream = adtsFrames(120);
        for (int i = 0; i < 50; ++i) append(stream, AdtsFrame().bytes(length));
        ParsedAAC parsed(stream);
        EXPECT_EQ(parsed.result, Parser::prEndFound) << length;
        // Where exactly the walk gives up is left open. It must keep the 120 good frames, 24000
        // bytes, and must not pass the end of the data.
        EXPECT_GE(parsed.parser.getEndOffset(), 120u * 200) << length;
        EXPECT_LE(parsed.parser.getEndOffset(), stream.size()) << length;
    }
}
