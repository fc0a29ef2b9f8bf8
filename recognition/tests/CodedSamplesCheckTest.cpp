// The decode of a movie's last samples, on a phone's video (index first,
// H.264 and AAC): the tails its index gives, what they decode to intact and
// with random bytes over the end of its last picture, and the bounds of the
// check (its memory from one budget, a stop).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "ContentRecognizers/CodedSamplesCheck.h"
#include "MemoryDataView.h"
#include "fileinf/QTParser.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"

using namespace RecognitionTest;
using ContentRecognition::CodedSamples;
using ContentRecognition::MemoryBudget;
using Kind = ContentRecognition::ProofVerdict::Kind;
using Tail = FileInf::QTParser::CodedTail;

namespace {

CodedSamples copyOf(const std::string& movie, const Tail& tail) {
    CodedSamples samples;
    samples.codec = tail.codec;
    samples.width = tail.width;
    samples.height = tail.height;
    samples.endsMediaData = tail.endsMediaData;
    samples.config.assign(movie.begin() + long(tail.configBegin), movie.begin() + long(tail.configEnd));
    for (const auto& [offset, size] : tail.samples) {
        samples.bytes.insert(samples.bytes.end(), movie.begin() + long(offset), movie.begin() + long(offset + size));
        samples.sizes.push_back(size);
    }
    return samples;
}

}  // namespace

TEST(CodedSamplesCheck, APhoneVideosLastSamplesDecodeCleanOnlyIntact) {
    const std::string movie =
        ScratchFolder::read("/usr/share/forensics-samples/original-files/movie1/VID_20191220_170832.mp4");
    if (movie.empty()) GTEST_SKIP() << "needs package forensics-samples-files";
    // On a medium, other bytes after it.
    const std::string medium = movie + TestSupport::randomBytes(4096, 3);
    MemoryDataView view(reinterpret_cast<const uint8_t*>(medium.data()), medium.size(), 512);
    FileInf::QTParser parser(&view);
    ASSERT_EQ(parser.parse(FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset), FileInf::Parser::prEndFound);
    ASSERT_TRUE(parser.isEndBySamples());
    EXPECT_FALSE(parser.areCodedTailsTooLong());
    EXPECT_FALSE(parser.isCodedTailMissing());
    const std::vector<Tail>& tails = parser.getCodedTails();
    ASSERT_EQ(tails.size(), 2u);
    const Tail& video = tails[0].codec == Tail::Codec::h264 ? tails[0] : tails[1];
    const Tail& sound = tails[0].codec == Tail::Codec::aac ? tails[0] : tails[1];
    ASSERT_EQ(video.codec, Tail::Codec::h264);
    ASSERT_EQ(sound.codec, Tail::Codec::aac);
    // From its last sync sample (the 31st of 41) to the last, which ends the file.
    EXPECT_EQ(video.samples.size(), 11u);
    EXPECT_EQ(video.width, 1920u);
    EXPECT_EQ(video.samples.back().first + video.samples.back().second, movie.size());
    // Where ffprobe places those packets.
    if (TestSupport::hasTool("ffprobe")) {
        std::string places;
        for (const auto& [offset, size] : video.samples)
            places += std::to_string(offset) + "," + std::to_string(size) + "\n";
        const TestSupport::ToolOutput probe = TestSupport::runCommand(
            "ffprobe -v error -select_streams v -show_entries packet=pos,size -of csv=p=0 "
            "/usr/share/forensics-samples/original-files/movie1/VID_20191220_170832.mp4 | awk -F, '{print $2\",\"$1}' "
            "| tail -" + std::to_string(video.samples.size()));
        EXPECT_EQ(probe.out, places);
    }

    const std::atomic<bool> never{false}, stopped{true};
    const CodedSamples pictures = copyOf(movie, video), blocks = copyOf(movie, sound);
    // Random bytes over the last 4 KiB of its last picture, or of its last
    // sound blocks' chunk.
    CodedSamples cutPictures = pictures, cutBlocks = blocks, cutEnd = pictures;
    const std::string noise = TestSupport::randomBytes(4096, 5);
    std::copy(noise.begin(), noise.end(), cutPictures.bytes.end() - 4096);
    // Over its last 120 bytes (its zero padding the last 13): its last blocks
    // decode from them, but the picture cut shorter does as well.
    std::copy(noise.begin(), noise.begin() + 120, cutEnd.bytes.end() - 120);
    std::copy(noise.begin(), noise.begin() + 300, cutBlocks.bytes.end() - 300);
    MemoryBudget small(24u << 20);
    const struct {
        const char* what;
        const CodedSamples& samples;
        MemoryBudget& memory;
        const std::atomic<bool>& stop;
        Kind verdict;
    } rows[] = {
        {"pictures intact", pictures, MemoryBudget::ofProofs(), never, Kind::whole},
        {"sound intact", blocks, MemoryBudget::ofProofs(), never, Kind::whole},
        {"pictures cut", cutPictures, MemoryBudget::ofProofs(), never, Kind::unprovable},
        {"pictures cut in their last bytes", cutEnd, MemoryBudget::ofProofs(), never, Kind::unprovable},
        {"sound cut", cutBlocks, MemoryBudget::ofProofs(), never, Kind::unprovable},
        // Full-size pictures need more than 24 MiB; the sound does not.
        {"pictures, a small budget", pictures, small, never, Kind::tooCostly},
        {"sound, a small budget", blocks, small, never, Kind::whole},
        {"pictures stopped", pictures, MemoryBudget::ofProofs(), stopped, Kind::unprovable},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(int(ContentRecognition::checkCodedSamples(row.samples, row.stop, row.memory).kind), int(row.verdict))
            << row.what;
    }
    EXPECT_EQ(MemoryBudget::ofProofs().getHeld(), 0u);
    EXPECT_EQ(small.getHeld(), 0u);

    // As a proof, copied from the view: whole.
    const std::unique_ptr<ContentRecognition::CodedSamplesProof> proof =
        ContentRecognition::CodedSamplesProof::copy(view, tails);
    ASSERT_NE(proof, nullptr);
    EXPECT_GE(proof->getBytesHeld(), pictures.bytes.size() + blocks.bytes.size());
    EXPECT_EQ(int(proof->run(never).kind), int(Kind::whole));
}

// The same for an H.265 movie (index first, its last sample ending the
// file), through the H.265 decoder: random bytes over its last picture's
// end decode to warnings, and a parameter set for pictures larger than the
// track records is not decoded at all.
TEST(CodedSamplesCheck, AnH265MoviesLastPicturesDecodeCleanOnlyIntact) {
    if (!TestSupport::hasTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder folder;
    const std::string path = folder / "h.mp4";
    if (TestSupport::runCommand("ffmpeg -v error -f lavfi -i testsrc2=size=640x360:rate=25:duration=2 -pix_fmt "
                                "yuv420p -c:v libx265 -x265-params keyint=20:log-level=error -tag:v hvc1 "
                                "-movflags +faststart '" + path + "' 2>/dev/null")
            .status != 0)
        GTEST_SKIP() << "ffmpeg cannot encode H.265";
    const std::string movie = ScratchFolder::read(path);
    const std::string medium = movie + TestSupport::randomBytes(4096, 3);
    MemoryDataView view(reinterpret_cast<const uint8_t*>(medium.data()), medium.size(), 512);
    FileInf::QTParser parser(&view);
    ASSERT_EQ(parser.parse(FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset), FileInf::Parser::prEndFound);
    ASSERT_TRUE(parser.isEndBySamples());
    ASSERT_EQ(parser.getCodedTails().size(), 1u);
    const Tail& tail = parser.getCodedTails().front();
    ASSERT_EQ(tail.codec, Tail::Codec::h265);
    // From its last sync sample, the last packet ffprobe flags a key frame.
    const TestSupport::ToolOutput fromKey = TestSupport::runCommand(
        "ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" + path +
        "' | awk '/K/ { n = 0 } { ++n } END { print n }'");
    EXPECT_EQ(fromKey.out, std::to_string(tail.samples.size()) + "\n");
    EXPECT_EQ(tail.samples.back().first + tail.samples.back().second, movie.size());

    const CodedSamples pictures = copyOf(movie, tail);
    const std::string noise = TestSupport::randomBytes(4096, 5);
    const size_t last = pictures.sizes.back();
    ASSERT_GT(last, 400u);
    CodedSamples cut = pictures, cutEnd = pictures, larger = pictures;
    std::copy(noise.begin(), noise.begin() + long(last / 2), cut.bytes.end() - long(last / 2));
    std::copy(noise.begin(), noise.begin() + 120, cutEnd.bytes.end() - 120);
    larger.width = larger.height = 64;
    const std::atomic<bool> never{false}, stopped{true};
    const struct {
        const char* what;
        const CodedSamples& samples;
        const std::atomic<bool>& stop;
        Kind verdict;
    } rows[] = {
        {"intact", pictures, never, Kind::whole},
        {"cut in its last picture", cut, never, Kind::unprovable},
        {"cut in its last bytes", cutEnd, never, Kind::unprovable},
        {"pictures larger than recorded", larger, never, Kind::unprovable},
        {"stopped", pictures, stopped, Kind::unprovable},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(int(ContentRecognition::checkCodedSamples(row.samples, row.stop).kind), int(row.verdict))
            << row.what;
    }
    EXPECT_EQ(MemoryBudget::ofProofs().getHeld(), 0u);
}

// The last picture decoded whole and with its last slice cut shorter, on
// movies whose last picture none refers to (B) and whose last is a
// reference (P); an H.265 last picture none refers to has the shorter
// slice decoded after the whole one, in the same decoder. Whole only
// intact; damage at the end of the last picture, or in a picture it refers
// to, proves nothing (the H.265 decoder tells random bytes over the last
// ones at once: no cut it does not see).
struct LastPictureCase {
    const char* name;
    const char* encoder;  // ffmpeg's video options
    const char* scene;
    const char* lastType;  // of the last picture decoded
    // Random bytes over this many last bytes that neither decode tells
    // (the last blocks decode from them, and so does the shorter slice).
    size_t unseenCut;
};

class CodedSamplesLastPicture : public ::testing::TestWithParam<LastPictureCase> {};

TEST_P(CodedSamplesLastPicture, DecodesCleanOnlyIntact) {
    const LastPictureCase& param = GetParam();
    if (!TestSupport::hasTool("ffmpeg") || !TestSupport::hasTool("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
    ScratchFolder folder;
    const std::string path = folder / "m.mp4";
    if (TestSupport::runCommand(std::string("ffmpeg -v error -f lavfi -i ") + param.scene +
                                "=size=640x360:rate=25 -t 1 -pix_fmt yuv420p " + param.encoder +
                                " -movflags +faststart '" + path + "' 2>/dev/null")
            .status != 0)
        GTEST_SKIP() << "ffmpeg cannot encode " << param.name;
    // The picture decoded last: B when shown before another (one no other
    // refers to, without B pictures that others refer to), else P.
    const TestSupport::ToolOutput last = TestSupport::runCommand(
        "ffprobe -v error -select_streams v -show_entries packet=pts -of csv=p=0 '" + path +
        "' | awk '{ if (NR == 1 || $1 > max) max = $1; last = $1 } END { print (last < max ? \"B\" : \"P\") }'");
    ASSERT_EQ(last.out, std::string(param.lastType) + "\n");
    const std::string movie = ScratchFolder::read(path);
    const std::string medium = movie + TestSupport::randomBytes(4096, 3);
    MemoryDataView view(reinterpret_cast<const uint8_t*>(medium.data()), medium.size(), 512);
    FileInf::QTParser parser(&view);
    ASSERT_EQ(parser.parse(FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset), FileInf::Parser::prEndFound);
    ASSERT_EQ(parser.getCodedTails().size(), 1u);
    const Tail& tail = parser.getCodedTails().front();
    ASSERT_TRUE(tail.endsMediaData);
    ASSERT_GE(tail.samples.size(), 3u);
    const CodedSamples pictures = copyOf(movie, tail);

    // Random bytes over `length` bytes that end where sample `index` does.
    const auto overwritten = [&pictures](size_t index, size_t length) {
        CodedSamples damaged = pictures;
        size_t end = 0;
        for (size_t i = 0; i <= index; ++i) end += damaged.sizes[i];
        const std::string noise = TestSupport::randomBytes(length, 5);
        std::copy(noise.begin(), noise.end(), damaged.bytes.begin() + long(end - length));
        return damaged;
    };
    const size_t lastIndex = pictures.sizes.size() - 1;
    const struct {
        const char* what;
        CodedSamples samples;
        Kind verdict;
    } rows[] = {
        {"intact", pictures, Kind::whole},
        {"its last bytes, unseen", overwritten(lastIndex, param.unseenCut != 0 ? param.unseenCut : 120),  // (none: 120)
         Kind::unprovable},
        {"its last 120 bytes", overwritten(lastIndex, 120), Kind::unprovable},
        {"its last picture's second half", overwritten(lastIndex, pictures.sizes.back() / 2), Kind::unprovable},
        {"the end of the picture before the last", overwritten(lastIndex - 1, pictures.sizes[lastIndex - 1] / 4),
         Kind::unprovable},
        {"the end of its sync picture", overwritten(0, pictures.sizes[0] / 4), Kind::unprovable},
    };
    const std::atomic<bool> never{false};
    for (const auto& row : rows)
        EXPECT_EQ(int(ContentRecognition::checkCodedSamples(row.samples, never).kind), int(row.verdict)) << row.what;
    EXPECT_EQ(MemoryBudget::ofProofs().getHeld(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, CodedSamplesLastPicture,
    ::testing::Values(
        LastPictureCase{"h264_b_cabac", "-c:v libx264 -x264-params bframes=1:b-adapt=0:b-pyramid=0:keyint=10",
                        "testsrc2", "B", 24},
        LastPictureCase{"h264_b_cavlc",
                        "-c:v libx264 -x264-params bframes=1:b-adapt=0:b-pyramid=0:keyint=10:cabac=0", "mandelbrot",
                        "B", 60},
        LastPictureCase{"h264_p", "-c:v libx264 -profile:v baseline -x264-params keyint=10", "testsrc2", "P", 60},
        LastPictureCase{"h265_b",
                        "-c:v libx265 -x265-params keyint=10:bframes=1:b-adapt=0:b-pyramid=0:log-level=error "
                        "-tag:v hvc1",
                        "testsrc2", "B", 0}),
    [](const ::testing::TestParamInfo<LastPictureCase>& info) { return std::string(info.param.name); });
