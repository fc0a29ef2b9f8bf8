// Audio and video files planted at block offsets between random bytes,
// scanned by the shipped analyzer: each is found where it starts, with its
// own type and exactly its size, also with 4 KiB of random bytes right
// behind it. Fixtures are made by sox, lame and ffmpeg in the test's set-up,
// built by hand where no tool writes the format, or taken from the shared
// corpus and the forensics samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "PlantedScan.h"
#include "fileinf/FileTypes.h"
#include "testsupport/Corpus.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"

using namespace RecognitionTest;
using ContentRecognition::FileEnd;

namespace {

using TestSupport::corpusBytes;

}  // namespace

TEST(MediaRecognizerScan, FilesMadeBySoxLameAndFfmpeg) {
    if (!TestSupport::hasTool("sox") || !TestSupport::hasTool("lame") || !TestSupport::hasTool("ffmpeg"))
        GTEST_SKIP() << "sox, lame or ffmpeg missing (packages sox, lame, ffmpeg)";
    ScratchFolder folder;
    const std::string av = "ffmpeg -v error -f lavfi -i testsrc=d=1:s=64x48 -f lavfi -i sine=d=1 ";
    // A transport stream needs 200 packets at least.
    const std::string ts = "ffmpeg -v error -f lavfi -i testsrc=d=3:s=64x48 -f lavfi -i sine=d=3 "
                           "-c:v mpeg2video -c:a mp2 ";
    const std::string make =
        "cd '" + folder.path() + "'"
        " && sox -n -r 44100 -c 2 t.wav synth 3 sine 440 && sox t.wav x.aiff"
        " && lame --quiet -b 128 t.wav x.mp3 && lame --quiet -V 4 --tt Title --add-id3v2 t.wav tag.mp3"
        " && sox t.wav s.wav trim 0 1.5 && lame --quiet -V 4 s.wav short.mp3"
        " && ffmpeg -v error -f lavfi -i sine=d=5 -c:a aac -f adts x.aac"
        " && ffmpeg -v error -i t.wav -c:a libvorbis x.ogg"
        " && " + av + "-c:v mpeg4 -c:a aac x.mp4"
        " && " + av + "-c:v mpeg4 -c:a aac x.mov"
        " && " + av + "-c:v mpeg1video -c:a mp2 -f mpeg x.mpg"
        " && " + av + "-c:v mpeg2video -c:a mp2 -f vob x.vob"
        " && " + av + "-c:v wmv2 -c:a wmav2 x.wmv"
        " && ffmpeg -v error -f lavfi -i sine=d=1 -c:a wmav2 x.wma"
        " && " + av + "-c:v flv -c:a mp3 x.flv"
        " && ffmpeg -v error -f lavfi -i testsrc=d=1:s=64x48:r=25 -c:v mpeg2video -f mxf x.mxf"
        " && " + ts + "-f mpegts x.ts && " + ts + "-f mpegts -mpegts_m2ts_mode 1 x.m2ts";
    ASSERT_EQ(TestSupport::runCommand(make).status, 0) << "making the fixtures failed";
    const auto file = [&folder](const char* name) { return TestSupport::readFileBytes(folder / name); };
    const Sample samples[] = {
        {"WAV", file("t.wav"), ftWAV, FileEnd::unproven},
        {"AIFF", file("x.aiff"), ftAIFF, FileEnd::unproven},
        {"MP3, constant bit rate", file("x.mp3"), ftMP3},
        {"MP3, variable bit rate with ID3 tag", file("tag.mp3"), ftMP3},
        {"MP3 of 60 frames, counted by its header frame", file("short.mp3"), ftMP3},
        {"AAC in ADTS frames", file("x.aac"), ftAAC, FileEnd::unproven},
        {"Ogg Vorbis", file("x.ogg"), ftOGG},
        {"MP4", file("x.mp4"), ftMP4, FileEnd::walkStops},
        {"QuickTime movie", file("x.mov"), ftMOV, FileEnd::walkStops},
        {"MPEG-1 program stream", file("x.mpg"), ftMPEG1},
        {"MPEG-2 program stream", file("x.vob"), ftMPEG2},
        {"WMV", file("x.wmv"), ftWMV, FileEnd::marked},
        {"WMA", file("x.wma"), ftWMA, FileEnd::unproven},
        {"FLV", file("x.flv"), ftFLV, FileEnd::walkStops},
        {"MXF", file("x.mxf"), ftMXF, FileEnd::unproven},
        {"transport stream, 188-byte packets", file("x.ts"), ftMTS, FileEnd::unproven},
        {"transport stream, 192-byte packets", file("x.m2ts"), ftMTS, FileEnd::unproven},
    };
    for (const Sample& sample : samples) expectFoundWithItsSize(sample);
}

TEST(MediaRecognizerScan, FormatsWithoutAToolToWriteThem) {
    using TestSupport::Bytes;
    // AMR: 12.2 kbit/s frames (header byte 0x3C, 244 speech bits in 31
    // bytes, the last 4 bits zero).
    Bytes amr;
    amr.text(0, "#!AMR\n");
    for (uint32_t i = 0; i < 300; ++i)
        amr.u8(6 + i * 32, 0x3C).raw(7 + i * 32, std::vector<uint8_t>(30, uint8_t(i))).u8(37 + i * 32, uint8_t(i & 0xF0));
    // MIDI: a header chunk and two track chunks.
    Bytes midi;
    midi.text(0, "MThd").be32(4, 6).be16(8, 1).be16(10, 2).be16(12, 96);
    midi.text(14, "MTrk").be32(18, 40).text(62, "MTrk").be32(66, 30);
    midi.data.resize(62 + 8 + 30);
    // QuickTake 100 image whose directory at 2000 holds 1000 bytes.
    Bytes quickTake;
    quickTake.data = randomBytes(3012, 5);
    quickTake.text(0, "qktk").be32(8, 2000).be32(2008, 1000);
    const Sample samples[] = {
        {"AMR", amr.data, ftAMR},
        {"QuickTake", quickTake.data, ftQTK},
        {"MIDI", midi.data, ftMID},
    };
    for (const Sample& sample : samples) expectFoundWithItsSize(sample);
}

TEST(MediaRecognizerScan, CorpusAndForensicsSamples) {
    // The corpus samples that are whole files of at least their type's
    // smallest size (most of the others have their data stripped).
    std::vector<Sample> samples = {
        {"ASF.wmv", corpusBytes("ASF.wmv"), ftWMV},       {"Flash.flv", corpusBytes("Flash.flv"), ftFLV},
        {"MXF.mxf", corpusBytes("MXF.mxf"), ftMXF},       {"QuickTime.mov", corpusBytes("QuickTime.mov"), ftMOV},
        {"QuickTime.m4a", corpusBytes("QuickTime.m4a"), ftM4A},
        {"RIFF.webp", corpusBytes("RIFF.webp"), ftWEBP},
    };
    for (const Sample& sample : samples)
        if (sample.bytes.empty()) GTEST_SKIP() << "corpus file missing: " << sample.name;
    const std::string forensics = "/usr/share/forensics-samples/original-files/";
    const struct {
        const char* path;
        uint32_t fileType;
    } debian[] = {
        {"audio2/deleted.wav", ftWAV},
        {"audio1/debian.mp3", ftMP3},
        // 82 frames, fewer than a bare frame run needs: its header frame
        // counts them.
        {"audio2/deleted.mp3", ftMP3},
        {"audio1/debian.wav", ftWAV},
        {"audio1/debian.ogg", ftOGG},
        {"audio2/deleted.ogg", ftOGG},
        {"movie2/movie-hello.ogg", ftOGG},
        {"movie1/VID_20191220_170832.mp4", ftMP4},
        {"movie2/movie-hello.mp4", ftMP4},
        // MPEG-2 video in an MPEG-1 system stream.
        {"movie2/movie-hello.mpeg", ftMPEG1},
        {"movie2/movie-hello.avi", ftAVI},
    };
    bool forensicsMissing = false;
    for (const auto& sample : debian) {
        std::vector<uint8_t> bytes = TestSupport::readFileBytes(forensics + sample.path);
        if (bytes.empty())
            forensicsMissing = true;
        else
            samples.push_back({sample.path, std::move(bytes), sample.fileType});
    }
    for (const Sample& sample : samples) expectFoundWithItsSize(sample);
    if (forensicsMissing) GTEST_SKIP() << "package forensics-samples-files is not installed; corpus samples checked only";
}

namespace {

// An AMR file of `count` frames of `type` with random speech bits, the bits
// that pad them to whole bytes zero, as encoders write them.
std::vector<uint8_t> amrFile(uint32_t count, uint8_t type, uint64_t seed) {
    static const uint8_t after[9] = {12, 13, 15, 17, 19, 20, 26, 31, 5};
    static const uint8_t padding[9] = {0x01, 0x01, 0x03, 0x03, 0x0F, 0x01, 0x0F, 0x0F, 0x01};
    std::vector<uint8_t> file = {'#', '!', 'A', 'M', 'R', '\n'};
    const std::vector<uint8_t> speech = randomBytes(size_t(count) * after[type], seed);
    for (uint32_t i = 0; i < count; ++i) {
        file.push_back(uint8_t((type << 3) | 0x04));
        file.insert(file.end(), speech.begin() + i * after[type], speech.begin() + (i + 1) * after[type]);
        file.back() &= uint8_t(~padding[type]);
    }
    return file;
}

}  // namespace

// Regression: an AMR find ran on into the bytes behind it while they had the
// quality bit and a frame type up to 8, so a file followed by random bytes
// was recovered with some of them; and one with silent stretches (frames
// without data, as sox writes the 3 s of silence of a.amr) was cut at the
// first. AMR files with random gaps between them, over many gap contents:
// each found with exactly its size.
TEST(MediaRecognizerScan, AmrFilesBetweenRandomGaps) {
    std::vector<std::vector<uint8_t>> files = {amrFile(400, 7, 3), amrFile(250, 0, 4), amrFile(300, 4, 5)};
    ScratchFolder folder;
    const bool soxWritesAmr =
        TestSupport::hasTool("sox") &&
        TestSupport::runCommand("cd '" + folder.path() +
                                "' && sox -n -r 8000 -c 1 -C 7 -t amr-nb a.amr synth 2 sine 440 pad 0 3"
                                " && sox -n -r 8000 -c 1 -C 2 -t amr-nb b.amr synth 3 sine 300-900")
                .status == 0;
    if (soxWritesAmr) {
        files.push_back(TestSupport::readFileBytes(folder / "a.amr"));
        files.push_back(TestSupport::readFileBytes(folder / "b.amr"));
    }
    for (uint64_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("gaps of seed " + std::to_string(seed));
        std::vector<uint8_t> medium = randomBytes(8 * plantBlockSize, seed * 100);
        std::vector<uint64_t> offsets;
        for (size_t i = 0; i < files.size(); ++i) {
            offsets.push_back(medium.size());
            medium.insert(medium.end(), files[i].begin(), files[i].end());
            const size_t gap = (plantBlockSize - medium.size() % plantBlockSize) % plantBlockSize + 4096;
            const std::vector<uint8_t> bytes = randomBytes(gap, seed * 100 + i + 1);
            medium.insert(medium.end(), bytes.begin(), bytes.end());
        }
        MemoryDataView view(medium, plantBlockSize);
        ContentRecognition::ContentAnalyzerImpl analyzer;
        const auto results = scanMedium(analyzer, view);
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE("file " + std::to_string(i));
            bool found = false;
            for (const auto& result : results) {
                if (result.startOffset != offsets[i]) continue;
                found = true;
                EXPECT_EQ(result.fileType, ftAMR);
                // A frame header in the random bytes after it may add one
                // frame (at most 32 bytes): its end is never proven, and a
                // file cut in its last frame keeps that frame.
                EXPECT_GE(result.endOffset - result.startOffset, files[i].size());
                EXPECT_LE(result.endOffset - result.startOffset, files[i].size() + 32);
            }
            EXPECT_TRUE(found);
        }
    }
    if (!soxWritesAmr) GTEST_SKIP() << "sox cannot write AMR (package sox with libsox3): built files checked only";
}

// A Windows Media file whose objects run past the size its header records
// (an index written after it): its walk closes with that index, whole, not
// broken. Its recorded size past its objects: they stop short, cut there.
TEST(MediaRecognizerScan, AsfIndexPastTheRecordedSizeIsWhole) {
    if (!TestSupport::hasTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing (package ffmpeg)";
    ScratchFolder folder;
    ASSERT_EQ(TestSupport::runCommand("cd '" + folder.path() +
                                      "' && ffmpeg -v error -f lavfi -i testsrc=d=1:s=64x48 -c:v wmv2 x.wmv")
                  .status,
              0);
    const std::vector<uint8_t> wmv = TestSupport::readFileBytes(folder / "x.wmv");
    // The file properties object: its file size follows the object header
    // (24 bytes) and the file id (16).
    static const uint8_t fileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const auto at = std::search(wmv.begin(), wmv.end(), fileProperties, fileProperties + 16);
    ASSERT_NE(at, wmv.end());
    const size_t sizeField = size_t(at - wmv.begin()) + 40;
    const auto recording = [&](uint64_t size) {
        std::vector<uint8_t> bytes = wmv;
        for (int i = 0; i < 8; ++i) bytes[sizeField + i] = uint8_t(size >> (8 * i));
        return bytes;
    };
    expectFoundWithItsSize({"index past the recorded size", recording(wmv.size() - 1024), ftWMV, FileEnd::walkStops});
    expectFoundWithItsSize({"recorded size as written", wmv, ftWMV, FileEnd::marked});
    const Found past = scanPlanted(recording(wmv.size() + 4096), 4096);
    ASSERT_TRUE(past.present);
    EXPECT_EQ(past.size, wmv.size());
    EXPECT_EQ(past.end, ContentRecognition::FileEnd::broken);
}

// An MP3 whose frames nothing closes (no tag, no frame count), intact: its
// end is not proven, which is not a broken structure.
TEST(MediaRecognizerScan, Mp3WithoutAnEndOfItsOwnIsUnproven) {
    if (!TestSupport::hasTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing (package ffmpeg)";
    ScratchFolder folder;
    ASSERT_EQ(TestSupport::runCommand("cd '" + folder.path() +
                                      "' && ffmpeg -v error -f lavfi -i sine=d=3 -c:a libmp3lame -write_xing 0 "
                                      "-id3v2_version 0 x.mp3")
                  .status,
              0);
    const std::vector<uint8_t> mp3 = TestSupport::readFileBytes(folder / "x.mp3");
    const Found found = scanPlanted(mp3, 4096);
    ASSERT_TRUE(found.present);
    EXPECT_EQ(found.size, mp3.size());
    EXPECT_EQ(found.end, FileEnd::unproven);
}
