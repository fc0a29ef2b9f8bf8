// MPEG audio streams built frame by frame: the walk, its resynchronisation,
// frame lengths of every version and layer, and the trailing tags.
#include <gtest/gtest.h>

#include <algorithm>

#include "AudioTestBuilder.h"
#include "TiffTestSupport.h"
#include "fileinf/FileInfo.h"
#include "fileinf/Identify.h"
#include "fileinf/MP3Parser.h"

using namespace AudioTest;
using FileInf::MP3Parser;
using FileInf::Parser;

namespace {

using ParsedMP3 = Parsed<MP3Parser>;

Bytes repeat(const MpegFrame& frame, uint32_t length, uint32_t count) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) append(out, frame.bytes(length));
    return out;
}

}  // namespace

TEST(MP3Parser, HundredFramesMakeAStream) {
    uint64_t size = 0;
    ParsedMP3 full(concat({mp3Frames(100, &size), Bytes(1000, 0)}));
    EXPECT_EQ(full.result, Parser::prEndFound);
    EXPECT_EQ(full.parser.getFileType(), ftMP3);
    EXPECT_EQ(full.parser.getEndOffset(), size);
    EXPECT_EQ(full.parser.getFrameCount(), 100u);
    EXPECT_EQ(full.parser.getChannels(), 2u);
    EXPECT_EQ(full.parser.getBitRate(), 128000u);
    EXPECT_EQ(full.parser.getSampleRate(), 44100u);
    // Parsing again starts from scratch.
    EXPECT_EQ(full.parser.parse(Parser::pfAll), Parser::prEndFound);
    EXPECT_EQ(full.parser.getFrameCount(), 100u);
}

TEST(MP3Parser, FrameLengthsOfEveryVersionAndLayer) {
    const struct {
        MpegFrame frame;
        uint32_t length;  // by the standards' formulas
        uint32_t bitRate, sampleRate;
    } rows[] = {
        {{3, 1, false, 9, 0}, 417, 128000, 44100},        // MPEG-1 Layer III
        {{3, 1, false, 14, 1}, 960, 320000, 48000},       // 144 x 320000 / 48000
        {{3, 2, false, 10, 1}, 576, 192000, 48000},       // MPEG-1 Layer II
        {{3, 3, false, 12, 1}, 384, 384000, 48000},       // MPEG-1 Layer I: (12 x 384000 / 48000) x 4
        {{2, 1, false, 8, 0}, 208, 64000, 22050},         // MPEG-2 Layer III: 72 x 64000 / 22050
        {{2, 2, false, 8, 0}, 417, 64000, 22050},         // MPEG-2 Layer II: 144 x
        {{2, 3, false, 8, 1}, 256, 128000, 24000},        // MPEG-2 Layer I: (12 x 128000 / 24000) x 4
        {{0, 1, false, 1, 2}, 72, 8000, 8000},            // MPEG 2.5 Layer III
        {{3, 1, true, 9, 0}, 417, 128000, 44100},         // with CRC: the CRC is inside the frame
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        ParsedMP3 parsed(concat({repeat(row.frame, row.length, 120), Bytes(64, 0)}));
        ASSERT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.parser.getEndOffset(), 120u * row.length);
        EXPECT_EQ(parsed.parser.getBitRate(), row.bitRate);
        EXPECT_EQ(parsed.parser.getSampleRate(), row.sampleRate);
    }
    // MPEG-2 Layer III at 64 kbit/s, 22050 Hz, padded frames 209 bytes.
    MpegFrame padded{2, 1, false, 8, 0, true};
    ParsedMP3 mixed(concat({repeat(MpegFrame{2, 1, false, 8, 0}, 208, 50), repeat(padded, 209, 50)}));
    EXPECT_EQ(mixed.parser.getEndOffset(), 50u * 208 + 50 * 209);
}

TEST(MP3Parser, RefusedHeaderFields) {
    // Free format, bit-rate index 15, reserved version, layer 0, sample-rate
    // index 3, reserved emphasis.
    MpegFrame base;
    std::vector<Bytes> headers;
    for (auto change : {0, 1, 2, 3, 4, 5}) {
        Bytes h = base.header();
        switch (change) {
        case 0: h[2] &= 0x0F; break;
        case 1: h[2] |= 0xF0; break;
        case 2: h[1] = uint8_t((h[1] & ~0x18) | 0x08); break;
        case 3: h[1] &= ~0x06; break;
        case 4: h[2] |= 0x0C; break;
        case 5: h[3] |= 0x02; break;
        }
        Bytes stream;
        for (int i = 0; i < 120; ++i) {
            append(stream, h);
            stream.resize(stream.size() + 413, 0);
        }
        EXPECT_EQ(ParsedMP3(stream).result, Parser::prNotThisFormat) << change;
    }
}

TEST(MP3Parser, ResynchronisesAFewBytesEitherWay) {
    uint64_t half = 0;
    Bytes stream = mp3Frames(60, &half);
    stream.push_back(0x00);  // one stray byte
    append(stream, mp3Frames(60));
    ParsedMP3 stray(concat({stream, Bytes(100, 0)}));
    EXPECT_EQ(stray.result, Parser::prEndFound);
    EXPECT_EQ(stray.parser.getFrameCount(), 120u);
    EXPECT_EQ(stray.parser.getEndOffset(), stream.size());

    Bytes missing = mp3Frames(60);
    missing.pop_back();  // a frame one byte short
    append(missing, mp3Frames(60));
    ParsedMP3 back(missing);
    EXPECT_EQ(back.parser.getFrameCount(), 120u);

    // Four bytes: too far. The frames before them are a short stream of
    // their own, never one file with those after.
    uint64_t before = 0;
    Bytes gap = mp3Frames(60, &before);
    gap.resize(gap.size() + 4, 0);
    append(gap, mp3Frames(60));
    ParsedMP3 apart(gap);
    EXPECT_EQ(apart.result, Parser::prNoEndMark);
    EXPECT_EQ(apart.parser.getFrameCount(), 60u);
    EXPECT_EQ(apart.parser.getEndOffset(), before);
}

// A bare stream (no tag, no encoder's header frame) of fewer than 100 frames,
// as a short or cut file holds: kept, its end unproven, only where its frames
// follow each other exactly from a stream's first frame at the start.
// Frames of random bytes hardly chain at all; these rows are the chains that
// do, and what keeps one that is no stream's start out.
TEST(MP3Parser, ShortBareStreamIsKeptOnlyAsAnExactChainFromItsFirstFrame) {
    const auto withDataBegin = [](Bytes frames, uint32_t at, uint8_t value) {
        frames[at] = value;
        return frames;
    };
    Bytes strayByte = mp3Frames(30);
    strayByte.push_back(0x00);
    append(strayByte, mp3Frames(30));
    Bytes mpeg2;
    for (int i = 0; i < 40; ++i) append(mpeg2, MpegFrame{2, 1, false, 8, 0}.bytes(208));
    const struct {
        const char* what;
        Bytes stream;
        uint32_t frames;  // 0: not MPEG audio
    } rows[] = {
        {"99 frames", mp3Frames(99), 99},
        {"the fewest frames kept", mp3Frames(MP3Parser::minimumCutFrames), MP3Parser::minimumCutFrames},
        {"a frame fewer than that", mp3Frames(MP3Parser::minimumCutFrames - 1), 0},
        {"MPEG-2 Layer III", mpeg2, 40},
        {"a byte before the first frame", concat({Bytes{0x00}, mp3Frames(60)}), 0},
        {"a stray byte between frames", strayByte, 0},
        // main_data_begin: MPEG-1's 9 bits, its last one in the next byte.
        {"first frame's data begins in a frame before", withDataBegin(mp3Frames(60), 4, 0x01), 0},
        {"the same by its ninth bit", withDataBegin(mp3Frames(60), 5, 0x80), 0},
        {"a later frame's data begins before it", withDataBegin(mp3Frames(60), 417 + 4, 0x20), 60},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ParsedMP3 parsed(concat({row.stream, Bytes(1000, 0)}));
        if (row.frames == 0) {
            EXPECT_EQ(parsed.result, Parser::prNotThisFormat);
            continue;
        }
        EXPECT_EQ(parsed.result, Parser::prNoEndMark);
        EXPECT_EQ(parsed.parser.getFileType(), ftMP3);
        EXPECT_EQ(parsed.parser.getFrameCount(), row.frames);
        EXPECT_EQ(parsed.parser.getEndOffset(), row.stream.size());
        EXPECT_FALSE(parsed.parser.isEndConfirmed());
    }
}

TEST(MP3Parser, WhatMayChangeBetweenFrames) {
    MpegFrame mono;
    mono.channelMode = 3;
    ParsedMP3 single(repeat(mono, 417, 100));
    EXPECT_EQ(single.parser.getChannels(), 1u);

    // Joint stereo switching mid/side (0x20 of h3), and the bit rate (variable
    // bit-rate files) go on; the sample rate, the channel mode or intensity
    // stereo (0x10) end the walk.
    const struct {
        const char* what;
        MpegFrame other;
        uint32_t otherLength;
        uint32_t frames;
    } rows[] = {
        {"mid/side", {3, 1, false, 9, 0, false, 1, 2}, 417, 200},
        {"bit rate", {3, 1, false, 14, 0, false, 1}, 1044, 200},
        {"sample rate", {3, 1, false, 9, 1, false, 1}, 384, 100},
        {"channel mode", {3, 1, false, 9, 0, false, 2}, 417, 100},
        {"intensity stereo", {3, 1, false, 9, 0, false, 1, 1}, 417, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MpegFrame joint;
        joint.channelMode = 1;
        Bytes stream;
        for (int i = 0; i < 100; ++i) append(stream, joint.bytes(417));
        for (int i = 0; i < 100; ++i) append(stream, row.other.bytes(row.otherLength));
        ParsedMP3 parsed(stream);
        EXPECT_EQ(parsed.parser.getFrameCount(), row.frames);
    }
    Bytes vbr;
    for (uint8_t index = 1; index <= 14; ++index)
        for (int i = 0; i < 10; ++i) {
            MpegFrame f{3, 1, false, index, 0};
            static const uint16_t kbits[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
            append(vbr, f.bytes(144 * kbits[index] * 1000 / 44100));
        }
    ParsedMP3 variable(vbr);
    EXPECT_EQ(variable.result, Parser::prEndFound);
    EXPECT_EQ(variable.parser.getFrameCount(), 140u);
    EXPECT_EQ(variable.parser.getBitRate(), 320000u);
    EXPECT_EQ(variable.parser.getEndOffset(), vbr.size());
}

TEST(MP3Parser, LeadingTagAndHandlerValues) {
    Bytes frames = concat({id3Text(3, "TIT2", "Leading"), id3Text(3, "TRCK", "4")});
    const Bytes tag = id3Tag(3, frames, uint32_t(4096 - 10 - frames.size()));
    ASSERT_EQ(tag.size(), 4096u);
    uint64_t size = 0;
    const Bytes file = concat({tag, mp3Frames(150, &size)});
    ParsedMP3 parsed(file);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getEndOffset(), 4096 + size);
    EXPECT_EQ(parsed.parser.getTitle(), "Leading");

    auto info = FileInf::identifyBuffer(file.data(), uint32_t(file.size()));
    EXPECT_EQ(info->getElementText(fieFileType), "MP3");
    EXPECT_EQ(info->getElementText(fieCategory), "Audio");
    EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(file.size()));
    EXPECT_EQ(info->getElementText(fieAudioBitRate), "128000");
    EXPECT_EQ(info->getElementText(fieAudioFrequency), "44100");
    EXPECT_EQ(info->getElementText(fieAudioChannels), "2");
    EXPECT_EQ(info->getElementText(fieTitle), "Leading");
    EXPECT_EQ(info->getElementText(fieTrackNumber), "4");
    // 150 frames of 1152 samples at 44.1 kHz, without a length in the tag.
    EXPECT_EQ(info->getElementText(fieDuration), "3.9");

    // A leading tag that cannot be read: not MPEG audio.
    Bytes broken = file;
    broken[9] = 0x7F, broken[8] = 0x7F, broken[7] = 0x7F;  // claims more than the data
    EXPECT_EQ(ParsedMP3(broken).result, Parser::prNotThisFormat);
}

TEST(MP3Parser, TrailingTags) {
    uint64_t audio = 0;
    const Bytes frames = mp3Frames(120, &audio);
    const Bytes leading = id3Tag(3, id3Text(3, "TIT2", "Leading title"));
    const Bytes v1 = id3v1("Trailing title", "Trailing artist", "Trailing album", 13);
    Bytes lyrics = {};
    append(lyrics, std::string("LYRICSBEGININD0000210EAL00005Words000033LYRICS200"));
    const Bytes footerTag = id3Tag(4, id3Text(4, "TPE1", "After the footer"), 0, 0, "3DI");

    const struct {
        const char* what;
        Bytes tail;
        uint64_t end;  // after the audio, with the end-offset flag
        const char* title;
        const char* artist;
    } rows[] = {
        {"nothing", {}, 0, "Leading title", ""},
        {"ID3 version 1", v1, 128, "Trailing title", "Trailing artist"},
        {"Lyrics3 then ID3 version 1", concat({lyrics, v1}), lyrics.size() + 128, "Trailing title", "Trailing artist"},
        {"Lyrics3 alone", lyrics, lyrics.size(), "Leading title", ""},
        {"3DI footer", footerTag, footerTag.size(), "", "After the footer"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes file = concat({leading, frames, row.tail, Bytes(600, 0)});
        ParsedMP3 parsed(file);
        EXPECT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.parser.getEndOffset(), leading.size() + audio + row.end);
        EXPECT_EQ(parsed.parser.getTitle(), row.title);
        EXPECT_EQ(parsed.parser.getArtist(), row.artist);
        // Without the end-offset flag the end is that of the last frame.
        ParsedMP3 typeOnly(file, Parser::pfMetadata | Parser::pfFileType);
        EXPECT_EQ(typeOnly.parser.getEndOffset(), leading.size() + audio);
    }
    // A version-1 tag cut by the end of the data: found but unreadable.
    Bytes cut = concat({frames, Bytes{'T', 'A', 'G'}, Bytes(40, 0x20)});
    FileInfTest::MemoryDataView exact(cut, 1, 4096, false);
    MP3Parser parser(&exact);
    EXPECT_EQ(parser.parse(Parser::pfAll), Parser::prNoEndMark);
    EXPECT_EQ(parser.getEndOffset(), audio);
    EXPECT_EQ(parser.getFileType(), ftMP3);
}

TEST(MP3Parser, HandlerTakesTheLastTag) {
    ScopedTimeZone zone("UTC0");
    const Bytes leading =
        id3Tag(4, concat({id3Text(4, "TIT2", "Leading"), id3Text(4, "TDRC", "2004-07-15T10:20:30"),
                          id3Text(4, "TLEN", "3000")}));
    const Bytes file = concat({leading, mp3Frames(110), id3v1("Last", "Band", "Record", 0)});
    auto info = FileInf::identifyBuffer(file.data(), uint32_t(file.size()));
    EXPECT_EQ(info->getElementText(fieTitle), "Last");
    EXPECT_EQ(info->getElementText(fieGenre), "Blues");
    EXPECT_FALSE(info->isPresent(fieTimeStamp));
    EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(file.size()));

    const Bytes tagged = concat({leading, mp3Frames(110)});
    info = FileInf::identifyBuffer(tagged.data(), uint32_t(tagged.size()));
    EXPECT_EQ(info->getElementText(fieTimeStamp), "2004/07/15 10:20:30");
    // The 110 frames hold 2.87 s whatever length the tag claims (3.0 s).
    EXPECT_EQ(info->getElementText(fieDuration), "2.9");
}

// Regression: the header frame encoders put first (ffmpeg's "Info", LAME's
// "Xing", "VBRI") may differ from the audio in channel mode and flag bits;
// every ffmpeg-written MP3 was refused after its first frame.
TEST(MP3Parser, EncoderHeaderFrameNeedNotMatchTheAudio) {
    MpegFrame audio;
    audio.channelMode = 1;
    Bytes audioFrames;
    for (int i = 0; i < 150; ++i) {
        Bytes f = audio.bytes(417);
        f[3] |= 0x04;  // "original"
        append(audioFrames, f);
    }
    const struct {
        const char* what;
        uint32_t at;
        const char* text;
        uint32_t frames;
    } rows[] = {
        {"Info", 4 + 32, "Info", 151}, {"Xing", 4 + 32, "Xing", 151}, {"VBRI", 36, "VBRI", 151},
        {"no header text", 4 + 32, "Nope", 1}, {"text elsewhere", 4 + 17, "Info", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes header = MpegFrame().bytes(417);  // stereo, no flags
        std::memcpy(header.data() + row.at, row.text, 4);
        ParsedMP3 parsed(concat({header, audioFrames}));
        EXPECT_EQ(parsed.parser.getFrameCount(), row.frames);
        if (row.frames > 1) {
            EXPECT_EQ(parsed.parser.getEndOffset(), 151u * 417);
        }
    }
    // A header frame of another sample rate is not the stream's.
    Bytes other = MpegFrame{3, 1, false, 9, 1}.bytes(384);
    std::memcpy(other.data() + 36, "Info", 4);
    EXPECT_EQ(ParsedMP3(concat({other, audioFrames})).parser.getFrameCount(), 1u);
}

// Regression: a short file (deleted.mp3 of the forensics samples holds 82
// frames) was refused for having fewer than 100, although its encoder's
// header frame counts the audio frames after it. A count the walk does not
// meet exactly, or no count, keeps the minimum.
TEST(MP3Parser, ShortStreamTakenWhenItsHeaderFrameCountsIt) {
    const auto headerFrame = [](const char* text, uint32_t flags, uint32_t count) {
        Bytes f = MpegFrame().bytes(417);
        const bool vbri = std::string(text) == "VBRI";
        const uint32_t at = vbri ? 36 : 4 + 32;
        std::memcpy(f.data() + at, text, 4);
        Bytes fields;
        if (!vbri) be32(fields, flags);
        else fields.resize(10, 0);  // version, delay, quality, byte count
        be32(fields, count);
        std::copy(fields.begin(), fields.end(), f.begin() + at + 4);
        return f;
    };
    const struct {
        const char* what;
        Bytes header;
        uint32_t audioFrames;
        int result;
    } rows[] = {
        {"Xing counting 81 frames", headerFrame("Xing", 0x0F, 81), 81, Parser::prEndFound},
        {"Info counting 81 frames", headerFrame("Info", 0x01, 81), 81, Parser::prEndFound},
        {"VBRI counting 81 frames", headerFrame("VBRI", 0, 81), 81, Parser::prEndFound},
        // Fewer frames than counted: a cut stream, kept as far as it holds.
        {"a frame fewer than counted", headerFrame("Xing", 0x0F, 81), 80, Parser::prNoEndMark},
        {"the fewest frames a cut stream keeps", headerFrame("Xing", 0x0F, 81), MP3Parser::minimumCutFrames - 1,
         Parser::prNoEndMark},
        {"a frame fewer than that", headerFrame("Xing", 0x0F, 81), MP3Parser::minimumCutFrames - 2,
         Parser::prNotThisFormat},
        {"more frames than counted", headerFrame("Xing", 0x0F, 81), 90, Parser::prNotThisFormat},
        {"no frame count in the flags", headerFrame("Xing", 0x0E, 81), 81, Parser::prNotThisFormat},
        {"a count of 0", headerFrame("Info", 0x01, 0), 0, Parser::prNotThisFormat},
        // No header frame at all: a bare stream, kept with its end unproven.
        {"no header text", headerFrame("Nope", 0x0F, 81), 81, Parser::prNoEndMark},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes stream = concat({row.header, repeat(MpegFrame(), 417, row.audioFrames)});
        ParsedMP3 parsed(concat({stream, Bytes(1000, 0)}));
        EXPECT_EQ(parsed.result, row.result);
        if (row.result == Parser::prNotThisFormat) continue;
        EXPECT_EQ(parsed.parser.getFileType(), ftMP3);
        EXPECT_EQ(parsed.parser.getEndOffset(), stream.size());
        EXPECT_EQ(parsed.parser.isEndConfirmed(), row.result == Parser::prEndFound);
    }
}

// Frames like the stream's own behind bytes that are no frames are no part of
// it: the walk ends before them and names where they start. A tag in the
// bytes between, frames of other settings, or nothing behind name none. A
// bare stream whose first frame takes audio data from before it lacks its
// head: never whole, even closed by a tag.
TEST(MP3Parser, FramesFollowingEachOtherAgainAreNamedNotWalked) {
    uint64_t audio = 0;
    const Bytes frames = mp3Frames(120, &audio);
    Bytes noise(3000);
    uint32_t x = 12345;
    for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 23);
    Bytes tagInNoise = noise;
    std::copy_n("TAG", 3, tagInNoise.begin() + 1000);
    MpegFrame otherRate;
    otherRate.sampleRateIndex = 1;  // 48000 Hz: 384-byte frames
    const Bytes zeros(600, 0);
    const struct {
        const char* what;
        Bytes data;
        uint64_t resume;
    } rows[] = {
        {"random bytes, then its frames", concat({frames, noise, frames, zeros}), audio + noise.size()},
        {"zeros, then its frames", concat({frames, Bytes(3000, 0), frames, zeros}), audio + 3000},
        {"a tag among the bytes between", concat({frames, tagInNoise, frames, zeros}), 0},
        {"frames of another sample rate", concat({frames, noise, repeat(otherRate, 384, 120), zeros}), 0},
        {"random bytes only", concat({frames, noise, zeros}), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ParsedMP3 parsed(row.data);
        ASSERT_EQ(parsed.parser.getFileType(), ftMP3);
        EXPECT_EQ(parsed.parser.getEndOffset(), audio);
        EXPECT_FALSE(parsed.parser.isEndConfirmed());
        EXPECT_EQ(parsed.parser.getResumeOffset(), row.resume);
    }

    const Bytes v1 = id3v1("Title", "Artist", "Album", 13);
    ParsedMP3 whole(concat({frames, v1, zeros}));
    EXPECT_TRUE(whole.parser.isEndConfirmed());
    // main_data_begin (the side information's first 9 bits) points back.
    Bytes headless = frames;
    headless[4] = 0x40;
    ParsedMP3 tail(concat({headless, v1, zeros}));
    ASSERT_EQ(tail.parser.getFileType(), ftMP3);
    EXPECT_EQ(tail.parser.getEndOffset(), audio + v1.size());
    EXPECT_FALSE(tail.parser.isEndConfirmed());
}
