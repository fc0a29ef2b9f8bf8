// The MPEG program stream parser and the MPEG and transport stream handlers
// over small streams built here.
#include <gtest/gtest.h>

#include <cstring>

#include "FileTypeMPEG.h"
#include "FileTypeMTS.h"
#include "VideoTestSupport.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/MPEGPSParser.h"
#include "testsupport/LogCapture.h"

using namespace FileInf;
using namespace VideoTest;

namespace {

// Program streams of MPEG-1 or MPEG-2 packs and packets.
struct StreamBuilder {
    // Chooses the layout of both pack and packet headers, so it has to be set before the first
    // pack is written; `stream` does that.
    bool mpeg1 = false;
    ByteWriter out;

    StreamBuilder& pack(uint32_t muxRate = 2500) {
        out.be32(0x1BA);
        if (mpeg1) {
            // 0010, clock reference and markers, then 1, the rate, 1.
            out.u8(0x21).u8(0x00).u8(0x01).u8(0x00).u8(0x01);
            out.be24((1u << 23) | (muxRate << 1) | 1);
        } else {
            // An MPEG-2 clock takes six bytes, and the rate fills the top 22 bits with two markers
            // below it: 2500 gives 0x002713. The pack header comes to 14 bytes, the figure behind
            // the offsets in the tests below.
            out.u8(0x44).u8(0x00).u8(0x04).u8(0x00).u8(0x04).u8(0x01);
            out.be24((muxRate << 2) | 3);
            out.u8(0xF8);  // no stuffing
        }
        return *this;
    }
    // A packet whose header carries a time stamp and `stuffing` stuffing bytes.
    StreamBuilder& packet(uint32_t id, const std::vector<uint8_t>& payload, uint32_t stuffing = 0) {
        // The body is put together first because its size goes into the header before it. It has
        // to fit the 16-bit length field.
        ByteWriter body;
        // Padding (0xBE) and private stream 2 (0xBF) packets have no time stamp or flag bytes:
        // their payload follows the length field directly.
        if (id == 0xBE || id == 0xBF) {
            body.raw(payload);
        } else if (mpeg1) {
            body.u8(0x21).be32(0x00010001).raw(payload);  // 0010 and a time stamp
        } else {
            // The third byte is the header data length: five time stamp bytes plus the stuffing.
            // With 3 stuffing bytes it is 8, and the payload starts 6 + 3 + 8 = 17 bytes into the
            // packet.
            body.u8(0x80).u8(0x80).u8(5 + stuffing).u8(0x21).be32(0x00010001);
            for (uint32_t i = 0; i < stuffing; ++i) body.u8(0xFF);
            body.raw(payload);
        }
        // The length counts only what follows the length field, so a padding packet with 20
        // payload bytes declares 20 and takes 26 in the stream.
        out.be32(0x100 | id).be16(uint32_t(body.size())).raw(body.bytes);
        return *this;
    }
    StreamBuilder& end() {
        out.be32(0x1B9);
        return *this;
    }
};

// Starts a video payload. Width and height are packed as 12 bits each, so 320 by 240 becomes
// 0x1400F0. The bit rate counts units of 400 bit/s, and 0x3FFFF, its 18 bits set, stands for a
// variable rate.
std::vector<uint8_t> sequenceHeader(uint32_t width, uint32_t height, uint32_t rateCode, uint32_t bitRate) {
    ByteWriter w;
    w.be32(0x1B3).be24((width << 12) | height);
    w.u8(0x10 | rateCode);                  // aspect 1, frame rate code
    w.be24((bitRate << 6) | 0x20);          // 18-bit rate, marker, start of the buffer size
    w.u8(0).u8(0);
    return w.bytes;
}

// MPEG-1 Layer II, 192 kbit/s, 48 kHz.
const std::vector<uint8_t> layer2Frame = {0xFF, 0xFD, 0xA4, 0x00, 0x00, 0x00, 0x00, 0x00};

// Fixes the version before anything is written, since packs and packets already in the buffer keep
// the layout they were written with.
StreamBuilder stream(bool mpeg1) {
    StreamBuilder b;
    b.mpeg1 = mpeg1;
    return b;
}

}  // namespace

TEST(MPEGPSParser, VersionFromThePackHeader) {
    for (bool mpeg1 : {true, false}) {
        StreamBuilder b = stream(mpeg1);
        b.pack().packet(0xBE, std::vector<uint8_t>(20, 0xFF)).end();
        Parsed<MPEGPSParser> parsed(b.out.bytes, Parser::pfAll);
        EXPECT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.parser.getFileType(), mpeg1 ? ftMPEG1 : ftMPEG2);
        EXPECT_EQ(parsed.parser.getEndOffset(), b.out.size());
    }
}

TEST(MPEGPSParser, StreamWithoutEndCodeEndsAfterItsLastPacket) {
    // ffmpeg writes no program end code: the walk must not need bytes past
    // the last packet, whether the data ends there or zeros pad it.
    for (uint32_t blockSize : {1u, 512u}) {
        for (bool withEnd : {false, true}) {
            StreamBuilder b = stream(false);
            // The last packet is padding with only 7 payload bytes, so without the end code little
            // data follows its header.
            b.pack().packet(0xE0, sequenceHeader(320, 240, 3, 1000)).pack().packet(0xBE, std::vector<uint8_t>(7, 0xFF));
            if (withEnd) b.end();
            Parsed<MPEGPSParser> parsed(b.out.bytes, Parser::pfAll, blockSize);
            // The missing end code changes the result only; the end offset has to be exact in both
            // cases.
            EXPECT_EQ(parsed.result, withEnd ? Parser::prEndFound : Parser::prNoEndMark) << blockSize;
            EXPECT_EQ(parsed.parser.getEndOffset(), b.out.size()) << blockSize;
            EXPECT_EQ(parsed.parser.getWidth(), 320u);
        }
    }
}

TEST(MPEGPSParser, ZeroBytesBeforeAStartCodeAreStuffing) {
    // The next start code begins with two zeros of its own, so the run ends only at its 01 byte.
    // Counts of 1 to 5 put that code at every alignment to four bytes, and 100000 makes the run
    // long.
    for (size_t zeros : {1u, 2u, 3u, 4u, 5u, 100000u}) {
        StreamBuilder b = stream(false);
        b.pack().packet(0xBE, {0xFF});
        b.out.zeros(zeros);
        b.pack().packet(0xBE, {0xFF, 0xFF}).end();
        Parsed<MPEGPSParser> parsed(b.out.bytes, Parser::pfAll);
        EXPECT_EQ(parsed.result, Parser::prEndFound) << zeros;
        EXPECT_EQ(parsed.parser.getEndOffset(), b.out.size()) << zeros;
        EXPECT_EQ(parsed.parser.getPacketCounts().at(0xBE), 2u) << zeros;
    }
}

TEST(MPEGPSParser, PacketCutByTheEndOfTheDataIsNotCounted) {
    StreamBuilder b = stream(false);
    b.pack().packet(0xBE, std::vector<uint8_t>(30, 0xFF));
    const size_t whole = b.out.size();
    b.packet(0xBE, std::vector<uint8_t>(100, 0xFF));
    // The whole part is 14 + 36 = 50 bytes. The cuts fall inside the next packet's start code (2
    // bytes of 4), inside its length field (5 of 6) and inside its payload (44 bytes of 100).
    for (size_t cut : {whole + 2, whole + 5, whole + 50}) {
        const std::vector<uint8_t> part(b.out.bytes.begin(), b.out.bytes.begin() + cut);
        Parsed<MPEGPSParser> parsed(part, Parser::pfAll);
        EXPECT_EQ(parsed.result, Parser::prNoEndMark) << cut;
        EXPECT_EQ(parsed.parser.getEndOffset(), whole) << cut;
    }
}

TEST(MPEGPSParser, NotAPackAtTheStart) {
    // A sequence header's start code instead of a pack's, three bytes that cannot hold a whole
    // start code, and no data.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0, 0, 1, 0xB3, 0, 0, 0, 0}, std::vector<uint8_t>{0, 0, 1},
                                              std::vector<uint8_t>{}}) {
        Parsed<MPEGPSParser> parsed(bytes, Parser::pfAll);
        EXPECT_EQ(parsed.result, Parser::prNotThisFormat);
    }
}

TEST(MPEGPSParser, CanonInPrivateStream2MarksMOD) {
    // The text counts as a mark by its position: at payload offset 100 it makes the stream a MOD,
    // at 130 it does not. The second parse below shows that the mark is used only when the file
    // type is asked for.
    for (const auto& [at, mod] : {std::pair<size_t, bool>{100, true}, {130, false}}) {
        std::vector<uint8_t> payload(200, 0);
        std::memcpy(&payload[at], "CANON", 5);
        StreamBuilder b = stream(false);
        b.pack().packet(0xBF, payload).end();
        Parsed<MPEGPSParser> withType(b.out.bytes, Parser::pfFileType);
        EXPECT_EQ(withType.parser.getFileType(), mod ? ftMOD : ftMPEG2) << at;
        Parsed<MPEGPSParser> withoutType(b.out.bytes, Parser::pfMetadata);
        EXPECT_EQ(withoutType.parser.getFileType(), ftMPEG2) << at;
    }
}

TEST(MPEGPSParser, PackLimitWithoutEndOffsetFlag) {
    StreamBuilder b = stream(false);
    size_t start501 = 0;
    for (int i = 0; i < 502; ++i) {
        // Index 500 is the 501st pack. Each round writes 14 + 7 = 21 bytes, so this offset is
        // 10500, while the whole stream has 502 x 21 + 4 = 10546 bytes.
        if (i == 500) start501 = b.out.size();
        b.pack().packet(0xBE, {0xFF});
    }
    b.end();
    Parsed<MPEGPSParser> limited(b.out.bytes, Parser::pfMetadata);
    // Stopping at the pack limit is reported as an end found, although the offset is only where
    // the walk stopped.
    EXPECT_EQ(limited.result, Parser::prEndFound);
    EXPECT_EQ(limited.parser.getEndOffset(), start501);
    Parsed<MPEGPSParser> whole(b.out.bytes, Parser::pfEndOffset);
    EXPECT_EQ(whole.parser.getEndOffset(), b.out.size());
}

TEST(MPEGPSParser, FollowingProgramAfterFillBytesExtendsTheEnd) {
    StreamBuilder b = stream(false);
    b.pack().packet(0xBE, {0xFF}).end();
    // The first program ends at 14 + 7 + 4 = 25. Two fill bytes and a second program of 26 bytes
    // bring the data to 53, which is the end expected only when the end offset is asked for.
    const size_t first = b.out.size();
    b.out.u8(0xFF).u8(0xFF);
    b.pack().packet(0xBE, {0xFF, 0xFF}).end();
    EXPECT_EQ(Parsed<MPEGPSParser>(b.out.bytes, Parser::pfEndOffset).parser.getEndOffset(), b.out.size());
    EXPECT_EQ(Parsed<MPEGPSParser>(b.out.bytes, Parser::pfMetadata).parser.getEndOffset(), first);
}

TEST(MPEGPSParser, FirstVideoPayloadWithoutSequenceHeader) {
    StreamBuilder b = stream(false);
    b.pack().packet(0xE0, {0x00, 0x00, 0x01, 0xB8, 0, 0, 0, 0}).end();  // group of pictures
    Parsed<MPEGPSParser> parsed(b.out.bytes, Parser::pfAll);
    // The stream does close with an end code, yet the result is prNoEndMark: a first video payload
    // without a sequence header keeps the parse from a proven end, and the picture size stays 0.
    EXPECT_EQ(parsed.result, Parser::prNoEndMark);
    EXPECT_EQ(parsed.parser.getWidth(), 0u);
    EXPECT_EQ(parsed.parser.getHeight(), 0u);
}

TEST(MPEGPSParser, StuffedPacketHeadersStillLeadToThePayload) {
    // ffmpeg pads packet headers with stuffing bytes; their header data
    // length says where the payload starts.
    for (uint32_t stuffing : {0u, 1u, 3u}) {
        StreamBuilder b = stream(false);
        // A parser assuming a fixed header would read the payload at offset 14 of the packet. With
        // stuffing it would find 0xFF there, which is also the first byte of an audio frame's
        // sync.
        b.pack().packet(0xE0, sequenceHeader(720, 576, 3, 0x3FFFF), stuffing).packet(0xC0, layer2Frame, stuffing).end();
        Parsed<MPEGPSParser> parsed(b.out.bytes, Parser::pfAll);
        EXPECT_EQ(parsed.result, Parser::prEndFound) << stuffing;
        EXPECT_EQ(parsed.parser.getWidth(), 720u) << stuffing;
        EXPECT_EQ(parsed.parser.getHeight(), 576u) << stuffing;
        EXPECT_FLOAT_EQ(parsed.parser.getVideoFramesPerSecond(), 25) << stuffing;
        // MPEG-1 audio in an MPEG-2 stream: the MPEG-1 tables.
        EXPECT_EQ(parsed.parser.getAudioFrequency(), 48000u) << stuffing;
        // The frame's third byte, 0xA4, is 1010 01 00 in bits: bit-rate index 10 is 192 kbit/s and
        // sample-rate index 1 is 48 kHz in the MPEG-1 Layer II tables.
        EXPECT_EQ(parsed.parser.getAudioBitRate(), 192000u) << stuffing;
    }
}

TEST(MPEGPSParser, VariableVideoRateIsMuxRateLessAudioRate) {
    StreamBuilder b = stream(true);
    b.pack(2500).packet(0xE0, sequenceHeader(352, 288, 3, 0x3FFFF)).packet(0xC0, layer2Frame)
        .packet(0xC1, layer2Frame).end();
    const std::vector<uint8_t>& bytes = b.out.bytes;
    Parsed<MPEGPSParser> parsed(bytes, Parser::pfAll);
    // The mux rate counts units of 50 bytes a second: 2500 x 50 x 8 = 1000000 bit/s. The video
    // header gives no fixed rate, so the video rate is what remains after 192000 for audio,
    // 808000.
    EXPECT_EQ(parsed.parser.getBitRate(), 1000000u);
    EXPECT_EQ(parsed.parser.getVideoBitRate(), 1000000 - 192000);
    EXPECT_EQ(parsed.parser.getAudioChannels(), 2u);
    EXPECT_EQ(parsed.parser.getVideoChannels(), 1u);

    auto view = viewOf(bytes);
    FileInfo info;
    ASSERT_TRUE(FileTypeMPEG(view.get(), bytes.size(), &info).analyze());
    EXPECT_EQ(info.getFileType(), ftMPEG1);
    EXPECT_EQ(info.getVideoBitRate(), 1000000u - 192000u);
    EXPECT_EQ(info.getBitRate(), 1000000u);
    EXPECT_EQ(info.getElementText(fieResolution), "352x288");
    EXPECT_FALSE(info.isPresent(fieEstimatedFileSize));
}

TEST(MPEGPSParser, UnhandledStartCodeStopsWithALogLine) {
    // Has to exist before the parse, which is when the line is logged.
    LogCapture log;
    StreamBuilder b = stream(false);
    b.pack().packet(0xBE, {0xFF});
    // The pack and the packet take 14 + 7 = 21 bytes, so the log line has to name 0x15, and the
    // stream ends before the unhandled code.
    const size_t at = b.out.size();
    b.out.be32(0x1B7).zeros(8);
    Parsed<MPEGPSParser> parsed(b.out.bytes, Parser::pfAll);
    EXPECT_EQ(parsed.result, Parser::prNoEndMark);
    EXPECT_EQ(parsed.parser.getEndOffset(), at);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Unhandled start code 0x000001b7 at 0x%zx", at);
    EXPECT_TRUE(log.contains(expected)) << expected;
}

TEST(FileTypeMTS, SyncBytesDecide) {
    const struct {
        uint32_t prefix, size, good;
        bool accepted;
    } cases[] = {{0, 188, 200, true}, {4, 192, 200, true}, {0, 204, 200, true}, {4, 192, 199, false}, {0, 210, 200, false}};
    for (const auto& c : cases) {
        // The filler 0x11 differs from the sync byte 0x47, so only the positions set below can
        // match. There is room for 201 packets; in the accepted rows the last one has no sync
        // byte.
        std::vector<uint8_t> bytes(c.prefix + c.size * 201, 0x11);
        for (uint32_t k = 0; k < 201; ++k)
            if (k < c.good) bytes[c.prefix + k * c.size] = 0x47;
        auto view = viewOf(bytes);
        FileInfo info;
        EXPECT_EQ(FileTypeMTS(view.get(), bytes.size(), &info).analyze(), c.accepted) << c.prefix << " " << c.size;
        if (c.accepted) { EXPECT_EQ(info.getFileType(), ftMTS); }
    }
}
