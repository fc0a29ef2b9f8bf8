// The audio and video recognizers that read the data themselves (transport
// stream, RIFF, MIDI), the ones that keep their parser between the two
// questions, and the bound every walk keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "RecognizerRun.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentRecognizers/ContentRecognizerAMR.h"
#include "recognition/ContentRecognizers/ContentRecognizerAdvancedAudioCoding.h"
#include "recognition/ContentRecognizers/ContentRecognizerMPEG3.h"
#include "recognition/ContentRecognizers/ContentRecognizerMTS.h"
#include "recognition/ContentRecognizers/ContentRecognizerMusicalInstrumentDigitalInterface.h"
#include "recognition/ContentRecognizers/ContentRecognizerQuickTime.h"
#include "recognition/ContentRecognizers/ContentRecognizerResourceInterchangeFileFormat.h"
#include "recognition/ContentRecognizers/MediaReads.h"
#include "recognition/ContentTypeTable.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/LogCapture.h"

using namespace ContentRecognition;
using namespace RecognitionTest;
using TestSupport::Bytes;

namespace {

// `packets` packets of `length` bytes, each with the sync byte at `start`
// (after a prefix of `start` bytes), then random-looking bytes without it.
Bytes transportStream(uint32_t packets, uint32_t length, uint32_t start) {
    // The 4096 bytes behind the last packet hold filler without a sync byte, so a size that is
    // right has to come from the packets and not from the end of the data.
    Bytes b(packets * length + 4096);
    // The filler i * 7 + 1 takes the value 0x47 once in 256 bytes, first at i = 10 (71). It is
    // moved to 0x48 there, so a recognizer can't lock on to a sync byte that wasn't planted.
    for (uint64_t i = 0; i < b.data.size(); ++i) b.data[i] = uint8_t(i * 7 + 1) == 0x47 ? 0x48 : uint8_t(i * 7 + 1);
    for (uint32_t k = 0; k < packets; ++k) b.u8(start + k * length, 0x47);
    return b;
}

// A MIDI header announcing `tracks`, then the chunks given as (type, length).
Bytes midi(uint16_t tracks, const std::vector<std::pair<std::string, uint32_t>>& chunks) {
    Bytes b;
    b.text(0, "MThd").be32(4, 6).be16(8, 1).be16(10, tracks).be16(12, 96);
    size_t at = 14;
    for (const auto& [type, length] : chunks) {
        b.text(at, type).be32(at + 4, length);
        // The sum is 32 bits wide: a length of 0xFFFFFFF8 adds 0, so such a chunk yields a buffer
        // of 14 + 512 bytes rather than 4 GiB. Ordinary lengths step over the body, as 40 does
        // from 14 to 62.
        at += 8 + length;
    }
    // The tail of 0xAA gives the walk something to read behind the last chunk that is no chunk
    // type.
    b.data.resize(at + 512, 0xAA);
    return b;
}

// One chunk fills the form the size field gives.
Bytes riff(const char* magic, uint32_t sizeField, bool bigEndian, const char* form) {
    // The buffer stays at 512 bytes even when the size field claims more, so the expected sizes
    // can come from the header alone.
    Bytes b(512);
    b.text(0, magic).text(8, form).text(12, "data");
    if (bigEndian)
        b.be32(4, sizeField).be32(16, sizeField - 12);
    else
        b.le32(4, sizeField).le32(16, sizeField - 12);
    return b;
}

}  // namespace

TEST(MediaRecognizers, OwnReadsSizeAndType) {
    // The sizes follow from the layouts: 200 packets of 188 bytes make 37600, and one packet fewer
    // is refused. The RIFF size field plus 8 gives the file, so 4294967288 wraps to 0 while the
    // header is still accepted. The MIDI walk ends at the announced track count (14 + 48 + 38 =
    // 100, the third chunk left out) or at the first chunk that isn't MTrk (62).
    const RecognizerCase cases[] = {
        {"transport stream of exactly 200 packets", &ContentRecognizerMTS::create, true, transportStream(200, 188, 0),
         true, 37600, ftMTS},
        {"transport stream of 2248 packets: the coarse probe fails", &ContentRecognizerMTS::create, true,
         transportStream(2248, 188, 0), true, 2248 * 188, ftMTS},
        {"transport stream of 5000 packets", &ContentRecognizerMTS::create, true, transportStream(5000, 188, 0), true,
         5000 * 188, ftMTS},
        {"transport stream with 4-byte prefixes", &ContentRecognizerMTS::create, true, transportStream(300, 192, 4),
         true, 300 * 192, ftMTS},
        {"transport stream with check bytes", &ContentRecognizerMTS::create, true, transportStream(250, 204, 0), true,
         250 * 204, ftMTS},
        {"transport stream of 199 packets", &ContentRecognizerMTS::create, true, transportStream(199, 188, 0), false,
         0, ftMTS},
        {"RIFF WAVE", &ContentRecognizerResourceInterchangeFileFormat::create, true, riff("RIFF", 992, false, "WAVE"),
         true, 1000, ftWAV},
        {"RIFF AVI", &ContentRecognizerResourceInterchangeFileFormat::create, true, riff("RIFF", 4000, false, "AVI "),
         true, 4008, ftAVI},
        {"RIFX stores its size big-endian", &ContentRecognizerResourceInterchangeFileFormat::create, true,
         riff("RIFX", 0x1000, true, "WEBP"), true, 0x1008, ftWEBP},
        {"RIFF size wraps at 4 GiB", &ContentRecognizerResourceInterchangeFileFormat::create, true,
         riff("RIFF", 4294967288u, false, "WAVE"), true, 0, ftWAV},
        {"RIF followed by another letter", &ContentRecognizerResourceInterchangeFileFormat::create, true,
         riff("RIFZ", 992, false, "WAVE"), false, 0, 0},
        {"MIDI of 2 tracks holding 3", &ContentRecognizerMusicalInstrumentDigitalInterface::create, false,
         midi(2, {{"MTrk", 40}, {"MTrk", 30}, {"MTrk", 20}}), true, 14 + 48 + 38, ftMID},
        {"MIDI whose second chunk is not a track", &ContentRecognizerMusicalInstrumentDigitalInterface::create, false,
         midi(2, {{"MTrk", 40}, {"XFIH", 30}}), true, 14 + 48, ftMID},
        {"MIDI without tracks", &ContentRecognizerMusicalInstrumentDigitalInterface::create, false, midi(0, {}), true,
         14, ftMID},
    };
    for (const RecognizerCase& c : cases) expectCase(c);
}

TEST(MediaRecognizers, TransportStreamPrefixFound) {
    MemoryDataView view(transportStream(300, 192, 4).data, 512);
    ContentRecognizerMTS recognizer(&view);
    // Sized on a fresh object: it checks the header itself.
    EXPECT_EQ(recognizer.getFileSize(), 300u * 192);
    // Asked after getFileSize, since the packet layout is known once the stream has been examined.
    EXPECT_EQ(recognizer.getPacketStart(), 4u);
    EXPECT_EQ(recognizer.getPacketLength(), 192u);
}

TEST(MediaRecognizers, UnknownRiffFormIsLogged) {
    // Has to exist before the run, or the message would be logged with nothing capturing it.
    LogCapture log;
    const Outcome outcome =
        run(&ContentRecognizerResourceInterchangeFileFormat::create, riff("RIFF", 992, false, "QLCM"), true);
    // An unknown form costs the specific type but not the size: 992 + 8 is still given, with the
    // general RIFF type.
    EXPECT_EQ(outcome.size, 1000u);
    EXPECT_EQ(outcome.fileType, ftRIFF);
    EXPECT_TRUE(log.contains(Log::llDebug, "Unrecognized RIFF content: QLCM")) << ::testing::PrintToString(log.texts());
}

TEST(MediaRecognizers, KeptParsersSizeOnlyWhatTheyChecked) {
    // 120 MPEG-1 layer III frames of 417 bytes (128 kbit/s, 44.1 kHz) and as
    // many ADTS frames of 200 bytes.
    Bytes mp3, aac;
    // 144 * 128000 / 44100 is 417.9, cut to 417 as the header's padding bit is clear.
    for (uint32_t i = 0; i < 120; ++i) mp3.raw(i * 417, {0xFF, 0xFB, 0x90, 0x64});
    mp3.data.resize(120 * 417 + 1024, 0);
    // ADTS spreads its 13-bit frame length over three bytes; 200 becomes 25 in the fifth byte and
    // 0 in the top bits of the sixth.
    for (uint32_t i = 0; i < 120; ++i) aac.raw(i * 200, {0xFF, 0xF1, 0x50, 0x80, uint8_t(200 >> 3), uint8_t((200 & 7) << 5), 0xFC});
    aac.data.resize(120 * 200 + 1024, 0);
    const struct {
        std::string name;
        Factory create;
        Bytes data;
        uint64_t size;
    } cases[] = {
        {"MP3", &ContentRecognizerMPEG3::create, mp3, 120 * 417},
        {"AAC", &ContentRecognizerAdvancedAudioCoding::create, aac, 120 * 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDataView view(c.data.data, 512);
        // Uses an object of its own, so that the one below starts unchecked as well.
        EXPECT_EQ(c.create(&view)->getFileSize(), 0u) << "sized without a check";
        std::unique_ptr<ContentRecognizer> recognizer = c.create(&view);
        EXPECT_TRUE(recognizer->checkHeader());
        // Counted after the first check: the second one must answer from the kept parser without
        // touching the view.
        const uint64_t calls = view.calls();
        EXPECT_TRUE(recognizer->checkHeader());
        EXPECT_EQ(view.calls(), calls) << "parsed twice";
        EXPECT_EQ(recognizer->getFileSize(), c.size);
    }
}

TEST(MediaRecognizers, QuickTimeSizesAFreshObject) {
    Bytes mov;
    // The ftyp atom covers bytes 0 to 19 and mdat starts at 20 with 1000 bytes, so the file ends
    // at 1020. The 0x11 filler behind it forms no known atom. Unlike the MP3 and AAC recognizers,
    // this one gives a size without checkHeader being called first.
    mov.be32(0, 20).text(4, "ftyp").text(8, "qt  ").be32(16, 0).be32(20, 1000).text(24, "mdat");
    mov.data.resize(20 + 1000 + 512, 0x11);
    MemoryDataView view(mov.data, 512);
    ContentRecognizerQuickTime recognizer(&view);
    EXPECT_EQ(recognizer.getFileSize(), 1020u);
    EXPECT_EQ(recognizer.getFileType(), ftMOV);
}

TEST(MediaRecognizers, WalksStopAtTheTypesLargestFile) {
    // A medium of 1 GiB full of what looks like one stream: each walk stops
    // just past the type's maximum size, and the size it gives is refused.
    const uint64_t medium = 1ull << 30;
    // Room for reads that go a little past the maximum, for instance by a buffered block.
    const uint64_t slack = 1 << 16;
    {
        SCOPED_TRACE("MIDI track longer than its type allows (a 32-bit step of 0 before)");
        SparseView view(medium);
        // Stepping over this track in 32 bits would add 0 and stay on the same chunk; in 64 bits
        // it lands beyond the type's maximum, where the walk ends.
        view.put(0, midi(3, {{"MTrk", 0xFFFFFFF8u}}).data);
        const Outcome outcome = run(&ContentRecognizerMusicalInstrumentDigitalInterface::create, view, false);
        EXPECT_GT(outcome.size, contentTypeTable[ctiMusicalInstrumentDigitalInterface].maxSize);
    }
    {
        SCOPED_TRACE("AMR frames to the end of the medium");
        SparseView view(medium);
        const uint64_t maxSize = contentTypeTable[ctiAMR].maxSize;
        // Frames run a quarter past the maximum, so the walk can't end merely because they run
        // out.
        std::vector<uint8_t> frames(maxSize + maxSize / 4, 0);
        std::copy_n("#!AMR\n", 6, frames.begin());
        for (uint64_t at = 6; at < frames.size(); at += 32) frames[at] = 0x3C;
        view.put(0, frames);
        const Outcome outcome = run(&ContentRecognizerAMR::create, view, false);
        // The walk may finish the frame that crosses the limit, 32 bytes with its header.
        EXPECT_LE(outcome.size, maxSize + 32);
        // Checks the reads as well as the size: a walk that read on and then clipped its result
        // would fail here.
        EXPECT_LE(view.furthest, maxSize + slack);
    }
}

TEST(MediaRecognizers, BoundedViewRefusesReadsPastItsLimit) {
    MemoryDataView parent(std::vector<uint8_t>(8192, 1), 512);
    MediaReads::BoundedView bounded(parent, 1000);
    // 1000 bytes in blocks of 512 count as two, the last one partial.
    EXPECT_EQ(bounded.getBlockCount(), 2u);
    EXPECT_NE(bounded.getData(0, 1000), nullptr);
    // The parent holds 8192 bytes, so the refusal comes from the limit: 999 + 2 is one byte too
    // many, while the read above ends exactly on it.
    EXPECT_EQ(bounded.getData(999, 2), nullptr);
    EXPECT_EQ(bounded.getData(1000, 1), nullptr);
    // Offset plus size wraps to 0 here, so a bound that merely compared that sum with the limit
    // would let the read through.
    EXPECT_EQ(bounded.getData(~uint64_t(0), 1), nullptr);
}
