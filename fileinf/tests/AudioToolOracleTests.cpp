// Audio files made by Debian's tools (ffmpeg, lame, sox) in a scratch folder,
// checked against what ffprobe, exiftool and file(1) read from them; and the
// real samples of the corpus and of forensics-samples-files. Skipped with a
// message when a tool or a sample is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "AudioTestBuilder.h"
#include "AudioTools.h"
#include "TiffTestSupport.h"
#include "fileinf/AACParser.h"
#include "fileinf/FileInfo.h"
#include "fileinf/ID3Parser.h"
#include "fileinf/Identify.h"
#include "fileinf/MP3Parser.h"
#include "testsupport/ScratchFolder.h"

using namespace AudioTest;
using FileInf::Parser;

// Expands to an if statement that ends in GTEST_SKIP, which returns from the function it stands
// in. It therefore has to be written straight into a test body, ahead of the first tool call;
// inside a helper it would leave only the helper. The caller's semicolon closes the statement. The
// message names the tools that were not found, then the full package list whichever of them is
// absent.
#define REQUIRE_TOOLS(...)                                                                                  \
    if (const std::string missing = missingTools({__VA_ARGS__}); !missing.empty())                         \
    GTEST_SKIP() << "missing tools: " << missing << " (packages ffmpeg, lame, sox, libimage-exiftool-perl, file)"

namespace {

// Searched recursively for .mp3 files by the last test, which skips itself when it finds none.
const char* const forensicsAudio = "/usr/share/forensics-samples/original-files";

// The length is narrowed to 32 bits, so a fixture has to stay below 4 GiB.
std::unique_ptr<FileInfo> identify(const Bytes& bytes) {
    return FileInf::identifyBuffer(bytes.data(), uint32_t(bytes.size()));
}

// Appends 4096 bytes that do not belong to the file, so that a size taken from the buffer length
// instead of the parsed structure shows up as wrong. The constant seed gives the same tail on
// every run, which keeps a failure repeatable. The parameter is a copy, so the caller's bytes keep
// their length and can serve as the expected size.
Bytes withRandomTail(Bytes bytes) {
    std::mt19937 random(4096);
    for (int i = 0; i < 4096; ++i) bytes.push_back(uint8_t(random()));
    return bytes;
}

// A newline at the very end adds no empty entry, but an empty line in between is kept. The
// exiftool helper depends on that, since it matches values to tags by line position.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// ffprobe's packet count, sample rate and channels of the first audio stream.
struct Probe {
    uint32_t packets = 0, sampleRate = 0, channels = 0;
};
// The exit code is not looked at: when ffprobe fails, the three numbers stay 0 and the comparison
// in the test reports the difference. Counting packets makes ffprobe read the stream through, so
// the count does not come from a header.
Probe ffprobe(const std::string& path) {
    std::string out;
    runTool("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
                        "stream=nb_read_packets,sample_rate,channels", "-of", "default=nw=1", path},
            &out);
    Probe probe;
    // With nw=1 the output is bare key=value lines such as "sample_rate=44100". They are matched
    // by key, so their order does not matter, and a value that is not a number becomes 0.
    for (const std::string& line : lines(out)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const uint32_t value = uint32_t(std::strtoul(line.c_str() + eq + 1, nullptr, 10));
        const std::string key = line.substr(0, eq);
        if (key == "nb_read_packets") probe.packets = value;
        if (key == "sample_rate") probe.sampleRate = value;
        if (key == "channels") probe.channels = value;
    }
    return probe;
}

// exiftool's values of the tags, "-" for a missing one.
std::vector<std::string> exiftool(const std::string& path, const std::vector<std::string>& tags) {
    // -s3 prints bare values and -f prints "-" for an absent tag, so the output has one line for
    // each requested tag, in the order of the request. Callers index the result by that order.
    std::vector<std::string> arguments = {"-s3", "-f"};
    for (const std::string& tag : tags) arguments.push_back("-" + tag);
    arguments.push_back(path);
    std::string out;
    runTool("exiftool", arguments, &out);
    std::vector<std::string> values = lines(out);
    // Pads the list when exiftool printed too few lines, so that indexing by tag stays in range.
    // "?" differs from the "-" of an absent tag on purpose: expectSameText turns "-" into an empty
    // text, whereas "?" is compared as it is and makes the check fail.
    values.resize(tags.size(), "?");
    return values;
}

// A text of ours beside exiftool's ("-" when it has none).
void expectSameText(const FileInfo& info, uint32_t element, const std::string& oracle) {
    EXPECT_EQ(info.getElementText(element), oracle == "-" ? "" : oracle) << FileInf::getFileInfoElementName(element);
}

// GoogleTest builds a new fixture object for each test, so each has its own scratch folder. The
// time zone is pinned to UTC for the life of the test, so that time stamps compared with
// exiftool's do not depend on the machine's setting.
class AudioOracle : public ::testing::Test {
protected:
    // Runs a tool that makes a fixture; fails the test when it fails.
    std::string make(const std::string& name, const std::string& tool, std::vector<std::string> arguments) {
        const std::string path = scratch / name;
        // An EXPECT and not an ASSERT, because ASSERT macros can only return from a void function.
        // The test goes on after a failure and the path is returned even if nothing was written
        // there. The argument "OUT" is replaced by that path.
        EXPECT_EQ(makeWithTool(path, tool, std::move(arguments)), 0) << tool << " did not make " << name;
        return path;
    }
    std::string sineWav(const std::string& name, const std::string& rate, const std::string& channels) {
        // Argument order matters to sox: -n stands for the empty input, the format options before
        // OUT describe the output, and the effect that synthesises four seconds of a 440 Hz tone
        // has to come after it. The container follows from the extension in the name.
        return make(name, "sox", {"-n", "-r", rate, "-c", channels, "-b", "16", "OUT", "synth", "4", "sine", "440"});
    }

    ScratchFolder scratch;
    ScopedTimeZone zone{"UTC0"};
};

}  // namespace

TEST_F(AudioOracle, Mp3FilesAgainstFfprobeAndExiftool) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe", "lame", "sox", "exiftool");
    const std::vector<std::string> sine = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                           "sine=frequency=440:duration=5"};
    // ffmpeg applies options to the next file named on the command line. The generated input
    // therefore comes first, then the options of the caller, and OUT last.
    auto ffmpeg = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = sine;
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back("OUT");
        return arguments;
    };
    const std::vector<std::string> tags = {"-metadata", "title=Sine Title", "-metadata", "artist=The Artist",
                                           "-metadata", "album=An Album",   "-metadata", "genre=Rock",
                                           "-metadata", "track=7"};
    // The first list is taken by value, so joining the tags to it leaves the shared tag list
    // unchanged for the next row.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Both WAV files have to exist before the table below is initialised, because its lame rows
    // encode them while the table is being built.
    const std::string wav = sineWav("sine.wav", "44100", "2");
    const std::string mono = sineWav("mono.wav", "22050", "1");
    // The rows cover constant and variable bit rate, tags of versions 2.3 and 2.4, a version-1 tag
    // at the end, a lower sample rate in mono, and Layer II. Only the version-2.4 row sets the
    // flag, so track number and date are compared for that file alone.
    const struct {
        std::string path;
        bool trackAndDate;  // the last tag is a version-2 tag holding them
    } files[] = {
        {make("cbr-id3v23-v1.mp3", "ffmpeg",
              ffmpeg(with({"-ac", "2", "-b:a", "128k", "-id3v2_version", "3", "-write_id3v1", "1"}, tags))),
         false},
        {make("cbr-id3v24.mp3", "ffmpeg",
              ffmpeg(with({"-ac", "1", "-b:a", "96k", "-id3v2_version", "4", "-metadata", "date=2004-07-15T10:20:30"},
                          tags))),
         true},
        {make("vbr-lame.mp3", "lame",
              {"--quiet", "-V", "2", "--add-id3v2", "--tt", "Lame Title", "--ta", "Lame Artist", "--tg", "Jazz", wav,
               "OUT"}),
         false},
        {make("vbr-lame-plain.mp3", "lame", {"--quiet", "-V", "5", "--noreplaygain", wav, "OUT"}), false},
        {make("mpeg2-mono.mp3", "lame", {"--quiet", "-b", "64", "-m", "m", mono, "OUT"}), false},
        {make("layer2.mp2", "ffmpeg", ffmpeg({"-c:a", "mp2", "-b:a", "192k", "-ar", "48000"})), false},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const Bytes bytes = TiffTest::readFile(file.path);
        ASSERT_FALSE(bytes.empty());
        const auto info = identify(bytes);
        // Ends the whole test at the first file that is not recognised, as the remaining fields
        // would then say nothing useful.
        ASSERT_EQ(info->getElementText(fieFileType), "MP3");
        EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(bytes.size()));
        // The same size has to come out although the buffer is now 4096 bytes longer. An estimate
        // that merely repeated the buffer length would pass the check above and fail here.
        EXPECT_EQ(identify(withRandomTail(bytes))->getElementText(fieEstimatedFileSize),
                  std::to_string(bytes.size()));

        // ffprobe hands out the Xing/Info frame of encoders as header, not as a packet.
        auto view = TiffTest::memoryView(bytes);
        FileInf::MP3Parser parser(view.get());
        ASSERT_EQ(parser.parse(Parser::pfEndOffset), Parser::prEndFound);
        FileInf::ID3Parser leading(view.get(), 0);
        // Where the first audio frame starts: behind a leading ID3 tag if one parses, otherwise at
        // offset 0.
        const uint64_t firstFrame = leading.parse(Parser::pfEndOffset) == Parser::prEndFound ? leading.getEndOffset() : 0;
        // Takes up to 64 bytes from the first frame, cut short at the end of the file. That is
        // enough to reach the marker: in MPEG-1 stereo it follows 4 header bytes and 32 bytes of
        // side information, at offset 36, and in the other layouts it comes earlier.
        const std::string start(bytes.begin() + firstFrame, bytes.begin() + std::min<size_t>(bytes.size(), firstFrame + 64));
        const bool xing = start.find("Xing") != std::string::npos || start.find("Info") != std::string::npos;
        const Probe probe = ffprobe(file.path);
        // Our parser counts the encoder's header frame like any other, so a file with the marker
        // must show exactly one frame more than ffprobe has packets.
        EXPECT_EQ(parser.getFrameCount(), probe.packets + (xing ? 1 : 0));
        EXPECT_EQ(info->getElementText(fieAudioFrequency), std::to_string(probe.sampleRate));
        EXPECT_EQ(info->getElementText(fieAudioChannels), std::to_string(probe.channels));

        // The indexes below follow this order: 0 is the title, 4 the track and 5 the recording
        // time.
        const auto oracle = exiftool(file.path, {"Title", "Artist", "Album", "Genre", "Track", "RecordingTime"});
        expectSameText(*info, fieTitle, oracle[0]);
        expectSameText(*info, fieArtist, oracle[1]);
        expectSameText(*info, fieAlbum, oracle[2]);
        expectSameText(*info, fieGenre, oracle[3]);
        if (file.trackAndDate) {
            EXPECT_EQ(info->getElementText(fieTrackNumber), oracle[4]);
            std::string date = oracle[5];  // "2004:07:15 10:20:30"
            // Changes only the two colons of the date: "2004:07:15 10:20:30" becomes "2004/07/15
            // 10:20:30". The length test keeps the one-character answers "-" and "?" from being
            // written past their end.
            if (date.size() > 7) date[4] = date[7] = '/';
            EXPECT_EQ(info->getElementText(fieTimeStamp), date);
        }
    }
}

TEST_F(AudioOracle, AdtsStreamsAgainstFfprobe) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe");
    const std::vector<std::string> base = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                           "sine=frequency=440:duration=5", "-c:a", "aac", "-f", "adts"};
    // Puts the options of each file behind the shared input and codec options and ahead of OUT,
    // where ffmpeg applies them to the output.
    auto args = [&](std::vector<std::string> more) {
        std::vector<std::string> a = base;
        a.insert(a.end(), more.begin(), more.end());
        a.push_back("OUT");
        return a;
    };
    const std::string paths[] = {
        make("stereo.aac", "ffmpeg", args({"-ac", "2", "-b:a", "96k"})),
        make("mono-tagged.aac", "ffmpeg",
             args({"-ac", "1", "-ar", "22050", "-write_id3v2", "1", "-metadata", "title=Tagged"})),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Bytes bytes = TiffTest::readFile(path);
        // Each stream is parsed as it is and again with the random tail, and both rounds share the
        // same expectations.
        for (const Bytes& data : {bytes, withRandomTail(bytes)}) {
            auto view = TiffTest::memoryView(data);
            FileInf::AACParser parser(view.get());
            ASSERT_EQ(parser.parse(Parser::pfEndOffset), Parser::prEndFound);
            EXPECT_EQ(parser.getFileType(), ftAAC);
            // Compared with the size of the file and not of the buffer, so the tail must not be
            // counted. For the tagged stream the end offset also has to include the ID3 tag, not
            // just the frames.
            EXPECT_EQ(parser.getEndOffset(), bytes.size());
            // No allowance for a header frame here, the counts must be equal. ffprobe reads the
            // file on disk, which never has the random tail.
            EXPECT_EQ(parser.getFrameCount(), ffprobe(path).packets);
        }
    }
}

TEST_F(AudioOracle, IffFilesAgainstExiftool) {
    REQUIRE_TOOLS("ffmpeg", "sox", "exiftool");
    // Pairs each file with the type text expected for it, since AIFF, AIFC and 8SVX have to be
    // told apart although sox or ffmpeg writes them all from similar tones.
    const struct {
        std::string path;
        const char* type;
    } files[] = {
        {make("meta.aiff", "ffmpeg",
              {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-ac",
               "2", "-ar", "22050", "-metadata", "author=Jane Doe", "-metadata", "copyright=(C) 2020 Doe", "OUT"}),
         "AIFF"},
        {make("wide.aiff", "sox", {"-n", "-r", "48000", "-c", "2", "-b", "24", "OUT", "synth", "2.5", "sine", "300"}),
         "AIFF"},
        {make("compressed.aifc", "sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", "OUT", "synth", "1.5", "sine", "300"}),
         "AIFC"},
        {make("voice.8svx", "sox", {"-n", "-r", "8000", "-c", "1", "-b", "8", "OUT", "synth", "1", "sine", "300"}),
         "8SVX"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const Bytes bytes = TiffTest::readFile(file.path);
        const auto info = identify(bytes);
        EXPECT_EQ(info->getElementText(fieFileType), file.type);
        EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(bytes.size()));
        EXPECT_EQ(identify(withRandomTail(bytes))->getElementText(fieEstimatedFileSize),
                  std::to_string(bytes.size()));
        if (std::string(file.type) == "8SVX") continue;  // exiftool reads no 8SVX
        // The "#" after Duration asks exiftool for the plain number instead of its formatted text,
        // which std::stod could misread.
        const auto oracle = exiftool(file.path, {"NumChannels", "SampleRate", "Duration#", "Author", "Copyright"});
        EXPECT_EQ(info->getElementText(fieAudioChannels), oracle[0]);
        EXPECT_EQ(info->getElementText(fieAudioFrequency), oracle[1]);
        // Compared as numbers within 0.05 seconds, because the two programs need not round the
        // duration to the same digits.
        EXPECT_NEAR(std::stod(info->getElementText(fieDuration)), std::stod(oracle[2]), 0.05);
        expectSameText(*info, fieAuthor, oracle[3]);
        expectSameText(*info, fieCopyright, oracle[4]);
    }
}

TEST_F(AudioOracle, MidiTrackCountAgainstFile) {
    REQUIRE_TOOLS("file");
    for (uint32_t tracks : {1u, 3u, 16u}) {
        // The lambda is called on the spot to turn the byte vector into the string that is written
        // out. Building it from iterators keeps zero bytes, which a C string would end at.
        const std::string path = scratch.write("song.mid", [&] {
            const Bytes bytes = midiFile(std::vector<uint32_t>(tracks, 12), tracks);
            return std::string(bytes.begin(), bytes.end());
        }());
        std::string out;
        ASSERT_EQ(runTool("file", {"-b", path}, &out), 0);
        // file describes a MIDI file with words like "using 3 tracks". Because -b leaves the file
        // name out of the output, the search sees only the description. Skipping the 6 characters
        // of "using " puts atoi on the number, and it stops at the blank behind it.
        const size_t using_ = out.find("using ");
        ASSERT_NE(using_, std::string::npos) << out;
        const Bytes bytes = TiffTest::readFile(path);
        const auto info = identify(bytes);
        EXPECT_EQ(info->getElementText(fieFileType), "MID");
        // For MIDI the channels element carries the number of tracks.
        EXPECT_EQ(info->getElementText(fieAudioChannels), std::to_string(std::atoi(out.c_str() + using_ + 6)));
        EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(bytes.size()));
    }
}

TEST_F(AudioOracle, CorpusSamples) {
    REQUIRE_TOOLS("exiftool");
    if (!std::filesystem::is_directory(TiffTest::corpusFile(""))) GTEST_SKIP() << "corpus missing at " << TiffTest::corpusFile("");

    // An ID3 version-2.2 tag (the audio is cut to one frame).
    const std::string mp3 = TiffTest::corpusFile("MP3.mp3").string();
    auto view = TiffTest::memoryView(TiffTest::readFile(mp3));
    FileInf::ID3Parser tag(view.get(), 0);
    // The tag parser is called directly and with pfAll, because the texts are read from it below
    // and not just its end offset.
    ASSERT_EQ(tag.parse(Parser::pfAll), Parser::prEndFound);
    const auto id3 = exiftool(mp3, {"Title", "Artist", "Album", "Genre", "Track"});
    EXPECT_EQ(tag.getTitle(), id3[0]);
    EXPECT_EQ(tag.getArtist(), id3[1]);
    EXPECT_EQ(tag.getAlbum(), id3[2]);
    EXPECT_EQ(tag.getGenre(), id3[3]);
    // atoi reads the leading number only, so a track given as "3/12" compares as 3.
    EXPECT_EQ(tag.getTrackNumber(), std::atoi(id3[4].c_str()));

    const std::string aiff = TiffTest::corpusFile("AIFF.aif").string();
    const Bytes aiffBytes = TiffTest::readFile(aiff);
    const auto info = identify(aiffBytes);
    EXPECT_EQ(info->getElementText(fieFileType), "AIFF");
    EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(aiffBytes.size()));
    // The order differs from the AIFF test above: here the author is at index 2 and the duration
    // at index 3.
    const auto fields = exiftool(aiff, {"NumChannels", "SampleRate", "Author", "Duration#"});
    EXPECT_EQ(info->getElementText(fieAudioChannels), fields[0]);
    EXPECT_EQ(info->getElementText(fieAudioFrequency), fields[1]);
    EXPECT_EQ(info->getElementText(fieAuthor), fields[2]);
    EXPECT_NEAR(std::stod(info->getElementText(fieDuration)), std::stod(fields[3]), 0.05);

    // The DSS sample is its header only; completed with a length block and
    // audio blocks it gives the recording time exiftool reads.
    const std::string dss = TiffTest::corpusFile("Olympus.dss").string();
    Bytes dssBytes = TiffTest::readFile(dss);
    // Brings the header to exactly 512 bytes, so that the length value lands at the start of the
    // second block. The resize to 1024 then fills up that block, and the audio starts at offset
    // 1024.
    dssBytes.resize(512, 0);
    le32(dssBytes, 10000);
    dssBytes.resize(1024, 0);
    // Eight blocks of 512 bytes bring the file to 1024 + 4096 = 5120 bytes, which is the estimated
    // size expected at the end.
    for (int b = 0; b < 8; ++b) {
        Bytes block(512, 0x3C);
        block[0] = 0x0F;
        append(dssBytes, block);
    }
    const auto dssInfo = identify(dssBytes);
    EXPECT_EQ(dssInfo->getElementText(fieFileType), "DSS");
    // exiftool reads the sample on disk, not the completed buffer; both have the header with the
    // start time in common.
    std::string start = exiftool(dss, {"StartTime"})[0];  // "2005:11:16 13:52:42"
    if (start.size() > 7) start[4] = start[7] = '/';
    EXPECT_EQ(dssInfo->getElementText(fieTimeStamp), start);
    EXPECT_EQ(dssInfo->getElementText(fieEstimatedFileSize), std::to_string(dssBytes.size()));
}

TEST_F(AudioOracle, ForensicsSamplesVariableBitRate) {
    REQUIRE_TOOLS("ffprobe", "exiftool");
    std::vector<std::filesystem::path> samples;
    std::error_code ec;
    // With the error code passed in, a folder that does not exist gives an empty iteration instead
    // of an exception, and the test reaches the skip below. The extension is compared
    // case-sensitively.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(forensicsAudio, ec))
        if (entry.path().extension() == ".mp3") samples.push_back(entry.path());
    if (samples.empty()) GTEST_SKIP() << "package forensics-samples-files is not installed (" << forensicsAudio << ")";
    for (const auto& path : samples) {
        SCOPED_TRACE(path.string());
        const Bytes bytes = TiffTest::readFile(path);
        const Probe probe = ffprobe(path.string());
        // Every frame is walked (the bit rate changes), the encoder's header
        // frame being one more than ffprobe's packets.
        auto view = TiffTest::memoryView(bytes);
        FileInf::MP3Parser parser(view.get());
        const int result = parser.parse(Parser::pfAll);
        // The two bounds allow either the same count or one more, so the test need not look for
        // the encoder's header frame itself: 81 packets accept 81 or 82 frames.
        EXPECT_GE(parser.getFrameCount(), probe.packets);
        EXPECT_LE(parser.getFrameCount(), probe.packets + 1);
        const auto info = identify(bytes);
        // deleted.mp3 holds 82 frames, fewer than a bare frame run needs:
        // its encoder's header frame counts the 81 after it.
        EXPECT_EQ(result, Parser::prEndFound);
        ASSERT_EQ(info->getElementText(fieFileType), "MP3");
        EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(bytes.size()));
        EXPECT_EQ(info->getElementText(fieAudioFrequency), std::to_string(probe.sampleRate));
        EXPECT_EQ(info->getElementText(fieAudioChannels), std::to_string(probe.channels));
        expectSameText(*info, fieArtist, exiftool(path.string(), {"Artist"})[0]);
    }
}
