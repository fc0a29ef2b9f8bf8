// Files made by ffmpeg in the test's set-up, read by the video container
// parsers and handlers and compared with what ffprobe, mediainfo and
// exiftool read from the same files. Tests whose tool is missing are skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <map>
#include <random>
#include <sstream>

#include "VideoTestSupport.h"
#include "fileinf/ASFParser.h"
#include "fileinf/FLVParser.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "fileinf/MPEGPSParser.h"
#include "fileinf/MXFParser.h"
#include "fileinf/QTParser.h"
#include "fileinf/RMParser.h"

using namespace FileInf;
using namespace VideoTest;

namespace {

// Result and end offset of the format's parser over the bytes.
struct Walk {
    // walkWith fills these two by position, so their order matters. The -1 lies outside the range
    // 0 to 2 that the cut test accepts as parser results.
    int result = -1;
    uint64_t end = 0;
};

// Parsing happens in the constructor of Parsed. The view and the parser are gone on return, so
// only the two numbers are carried out. The default block size of 1 adds no padding, which lets an
// end offset match a file size to the byte.
template <class P>
Walk walkWith(const std::vector<uint8_t>& bytes, uint32_t flags) {
    Parsed<P> parsed(bytes, flags);
    return {parsed.result, parsed.parser.getEndOffset()};
}

// Picks the parser by fixture name. Names without a branch of their own (mp4, mov, 3gp, m4a) fall
// through to QTParser, so a new fixture in another format needs a branch here.
Walk walk(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t flags) {
    if (name == "mpeg" || name == "vob") return walkWith<MPEGPSParser>(bytes, flags);
    if (name == "wmv" || name == "wma") return walkWith<ASFParser>(bytes, flags);
    if (name == "flv") return walkWith<FLVParser>(bytes, flags);
    if (name == "mxf") return walkWith<MXFParser>(bytes, flags);
    if (name == "rm") return walkWith<RMParser>(bytes, flags);
    return walkWith<QTParser>(bytes, flags);
}

// The first request for a name runs ffmpeg, and later ones reuse the path that Fixtures remembers.
// An empty result means there is no file, which REQUIRE_FIXTURE turns into a skip.
std::vector<uint8_t> fixtureBytes(const std::string& name) {
    const std::string path = Fixtures::get().path(name);
    return path.empty() ? std::vector<uint8_t>() : readFile(path);
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper. The tool has to be a string literal, since it is joined to the message
// text at compile time.
#define REQUIRE_TOOL(tool)                                                   \
    if (!haveTool(tool)) GTEST_SKIP() << tool " is not installed (package in scripts/packages.txt)"

// Used inside a loop over names, this ends the whole test: if the first file cannot be made, the
// names after it are not tried either.
#define REQUIRE_FIXTURE(bytes, name)                                          \
    if ((bytes).empty()) GTEST_SKIP() << "ffmpeg could not make the " << (name) << " file"

// key=value lines (ffprobe's default writer without section wrappers); a
// key met again gets "#2", "#3" appended.
std::map<std::string, std::string> keyValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Splitting at the first '=' keeps any later '=' in the value.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        // Counts up until a free key is found, so three width lines become "width", "width#2" and
        // "width#3". The plain key keeps the first value met and sorts ahead of its numbered ones.
        for (int n = 2; values.count(key); ++n) key = line.substr(0, eq) + "#" + std::to_string(n);
        values[key] = line.substr(eq + 1);
    }
    return values;
}


// A missing key and a text that is not a number both give 0, so a comparison against it fails
// unless the parser reports about zero too.
double number(const std::map<std::string, std::string>& values, const std::string& key) {
    const auto found = values.find(key);
    return found == values.end() ? 0 : std::atof(found->second.c_str());
}


}  // namespace

// The parameter is a fixture name, which selects the file, the parser in walk and the expected
// type.
class VideoFixture : public ::testing::TestWithParam<std::string> {};

// Where the file ends by its own structures: the file's size. (ffmpeg's
// RealMedia muxer sizes its DATA chunk larger than what it writes; the walk
// ends with the last packet written.)
uint64_t declaredEnd(const std::string&, const std::vector<uint8_t>& bytes) { return bytes.size(); }

// Checks the end twice for each set of flags: on the file alone, then with foreign bytes behind
// it. The second walk must stop at the same place, so it may not take what follows for more of the
// file.
TEST_P(VideoFixture, EndIsTheFileSizeAndStaysWhenRandomBytesFollow) {
    const std::vector<uint8_t> bytes = fixtureBytes(GetParam());
    REQUIRE_FIXTURE(bytes, GetParam());
    const uint64_t end = declaredEnd(GetParam(), bytes);
    // The end has to come out the same whether it is the only thing asked for or everything is
    // parsed.
    for (uint32_t flags : {Parser::pfEndOffset, Parser::pfAll}) {
        const Walk plain = walk(GetParam(), bytes, flags);
        EXPECT_NE(plain.result, Parser::prNotThisFormat) << "flags " << flags;
        EXPECT_EQ(plain.end, end) << "flags " << flags;

        std::vector<uint8_t> followed = bytes;
        // The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
        std::mt19937 random(20);
        for (int i = 0; i < 4096; ++i) followed.push_back(uint8_t(random()));
        const Walk extended = walk(GetParam(), followed, flags);
        EXPECT_NE(extended.result, Parser::prNotThisFormat) << "flags " << flags;
        EXPECT_EQ(extended.end, end) << "flags " << flags;
    }
}

TEST_P(VideoFixture, IdentifiedAsItsType) {
    // Needs an entry for every fixture name, because at() below throws for an unknown one. The rm
    // file carries a picture stream as well as sound and is expected as ftRMV.
    static const std::map<std::string, uint32_t> expected = {
        {"mpeg", ftMPEG1}, {"vob", ftMPEG2}, {"mp4", ftMP4}, {"mov", ftMOV}, {"3gp", ft3GP}, {"m4a", ftM4A},
        {"wmv", ftWMV},    {"wma", ftWMA},   {"flv", ftFLV}, {"mxf", ftMXF}, {"rm", ftRMV},
    };
    const std::vector<uint8_t> bytes = fixtureBytes(GetParam());
    REQUIRE_FIXTURE(bytes, GetParam());
    const std::unique_ptr<FileInfo> info = identifyBuffer(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(info->getElementText(fieFileType), getFileTypeName(expected.at(GetParam())));
    // Handlers that know the end report it.
    if (info->isPresent(fieEstimatedFileSize)) {
        EXPECT_EQ(info->getEstimatedFileSize(), declaredEnd(GetParam(), bytes));
    }
}

// Shortens the file at many points and parses each piece with both sets of flags, then identifies
// it. The identification result is dropped: that call only has to return.
TEST_P(VideoFixture, CutAnywhereStaysWithinTheData) {
    const std::vector<uint8_t> bytes = fixtureBytes(GetParam());
    REQUIRE_FIXTURE(bytes, GetParam());
    // For these formats the end must not pass the cut. That can be tested only because the view is
    // not padded: with 512-byte blocks, data cut at 1000 would reach to 1024.
    const bool boundedByData = GetParam() == "mpeg" || GetParam() == "vob" || GetParam() == "mp4" ||
                               GetParam() == "mov" || GetParam() == "3gp" || GetParam() == "m4a";
    // Every cut point in the first 4 KiB (the headers), then spread over the file.
    std::vector<size_t> cuts;
    // Starts at 0, so empty input is covered too.
    for (size_t cut = 0; cut < std::min<size_t>(bytes.size(), 4096); ++cut) cuts.push_back(cut);
    // The step is a little over a 97th of the size, which gives at most 97 more cuts: a file of
    // 970000 bytes is cut every 10001 bytes.
    for (size_t cut = 4096; cut < bytes.size(); cut += bytes.size() / 97 + 1) cuts.push_back(cut);
    for (size_t cut : cuts) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        for (uint32_t flags : {Parser::pfEndOffset, Parser::pfAll}) {
            const Walk w = walk(GetParam(), part, flags);
            // ASSERT rather than EXPECT ends the test at the first bad cut, instead of repeating a
            // failure for thousands of them.
            ASSERT_GE(w.result, 0);
            ASSERT_LE(w.result, 2);
            // The program stream and atom walks end inside the data; the
            // others step over units by their sizes without reading them, so
            // a unit cut short counts in full.
            if (w.result != Parser::prNotThisFormat && boundedByData) { ASSERT_LE(w.end, cut) << "cut " << cut; }
        }
        (void)identifyBuffer(part.data(), uint32_t(part.size()));
    }
}

// The names are read from the recipe table before any test runs, without starting ffmpeg. Each
// becomes a test name suffix such as "f3gp".
INSTANTIATE_TEST_SUITE_P(Ffmpeg, VideoFixture, ::testing::ValuesIn(Fixtures::names()),
                         [](const auto& info) { return "f" + info.param; });

// Makes its own two files in the fixture folder, since they are not among the recipes and so do
// not run through the VideoFixture tests.
TEST(TransportStreamFixture, IdentifiedByItsSyncBytes) {
    if (!haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (package in scripts/packages.txt)";
    // The second file has a 4-byte prefix before each 188-byte packet, so its sync bytes lie 192
    // bytes apart and the first is not at offset 0. Both layouts must give the same type.
    for (const auto& [name, options] : {std::pair<std::string, std::string>{"plain.ts", ""}, {"prefixed.m2ts", "-mpegts_m2ts_mode 1 "}}) {
        SCOPED_TRACE(name);
        const std::string path = Fixtures::get().folder() / name;
        const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 "
                                    "-t 2 -c:v mpeg2video -f mpegts " + options + quoted(path) + " >/dev/null 2>&1";
        // Unlike a fixture that cannot be made, a failed ffmpeg run here is a test failure, not a
        // skip.
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::vector<uint8_t> bytes = readFile(path);
        EXPECT_EQ(identifyBuffer(bytes.data(), uint32_t(bytes.size()))->getFileType(), ftMTS);
    }
}

TEST(MPEGOracle, VersionPictureRateAndStreamsAsMediainfoReadsThem) {
    REQUIRE_TOOL("mediainfo");
    for (const std::string name : {"mpeg", "vob"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = fixtureBytes(name);
        REQUIRE_FIXTURE(bytes, name);
        const std::string path = Fixtures::get().path(name);
        // mediainfoFields returns at least the requested number of fields, so the references below
        // are valid even when the tool prints nothing.
        const auto video = mediainfoFields(path, "Video;%Format_Version%|%Width%|%Height%|%FrameRate%", 4);
        const std::string &version = video[0], &width = video[1], &height = video[2], &rate = video[3];
        const auto general = mediainfoFields(path, "General;%VideoCount%|%AudioCount%", 2);
        const std::string &videoCount = general[0], &audioCount = general[1];
        const auto audio = mediainfoFields(path, "Audio;%SamplingRate%|%BitRate%", 2);
        const std::string &frequency = audio[0], &audioRate = audio[1];

        // Asks for metadata and type without pfEndOffset; the end is covered by the VideoFixture
        // tests.
        Parsed<MPEGPSParser> parsed(bytes, Parser::pfMetadata | Parser::pfFileType);
        EXPECT_NE(parsed.result, Parser::prNotThisFormat);
        // Deriving the type from the video version works because each recipe pairs a video codec
        // with the matching container. It would not hold for an MPEG-1 pack layer carrying MPEG-2
        // video, where the pack layer decides.
        EXPECT_EQ(parsed.parser.getFileType(), version == "Version 1" ? ftMPEG1 : ftMPEG2) << version;
        // stoul throws on an empty field, so a value mediainfo does not report fails the test
        // instead of counting as 0.
        EXPECT_EQ(parsed.parser.getWidth(), std::stoul(width));
        EXPECT_EQ(parsed.parser.getHeight(), std::stoul(height));
        EXPECT_NEAR(parsed.parser.getVideoFramesPerSecond(), std::stod(rate), 0.01);
        EXPECT_EQ(parsed.parser.getVideoChannels(), std::stoul(videoCount));
        EXPECT_EQ(parsed.parser.getAudioChannels(), std::stoul(audioCount));
        EXPECT_EQ(parsed.parser.getAudioFrequency(), std::stoul(frequency));
        EXPECT_EQ(parsed.parser.getAudioBitRate(), std::stoul(audioRate));
    }
}

// The file type the brands and track kinds give: the first brand test that
// holds, major brand lower-cased, compatible brands as stored.
uint32_t typeFromBrands(std::string major, const std::string& compatible, bool video, bool sound) {
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : major) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> brands = {major};
    // Compatible brands arrive as one run of four-character codes: "isomiso2mp41" gives "isom",
    // "iso2" and "mp41". A shorter rest at the end is dropped.
    for (size_t at = 0; at + 4 <= compatible.size(); at += 4) brands.push_back(compatible.substr(at, 4));
    // Matches by prefix, so "3gp" finds "3gp4" in the major brand or any compatible one.
    auto has = [&](const std::string& prefix) {
        for (const std::string& brand : brands)
            if (brand.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    };
    // The order decides when several brands are present: a file with both "3gp4" and "isom" is
    // ft3GP because that test comes first.
    if (has("k3g1")) return ftSKM;
    if (has("3g2")) return ft3G2;
    if (has("3gp")) return ft3GP;
    // Here the tracks settle the type: picture alone is ftM4V, sound alone ftM4A, and both or
    // neither ftMP4. An audio file that also lists "isom" is therefore settled here, before the
    // "m4a" test.
    if (has("mp4") || has("isom") || has("avc1")) return video && !sound ? ftM4V : sound && !video ? ftM4A : ftMP4;
    if (has("m4a")) return ftM4A;
    if (has("msnv")) return ftMSNV;
    // Reached when no brand matches, which includes a file for which ffprobe reports no brands at
    // all.
    return ftMOV;
}

TEST(QuickTimeOracle, TypeTimeDurationAndPictureAsFfprobeReadsThem) {
    REQUIRE_TOOL("ffprobe");
    // Has to be alive when the time stamp text is made, since that is local time; the earlier zone
    // returns when the test ends.
    const UtcTimeZone utc;
    for (const std::string name : {"mp4", "mov", "3gp", "m4a"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = fixtureBytes(name);
        REQUIRE_FIXTURE(bytes, name);
        const auto probe = keyValues(runTool(
            "ffprobe -v error -show_entries format=duration:format_tags=major_brand,compatible_brands,creation_time"
            ":stream=codec_type,width,height -of default=nw=1 " +
            quoted(Fixtures::get().path(name))));
        bool video = false, sound = false;
        uint32_t width = 0, height = 0;
        // Keys are matched by their beginning so that the numbered ones of further streams count
        // too, such as "codec_type#2".
        for (const auto& [key, value] : probe) {
            if (key.rfind("codec_type", 0) == 0 && value == "video") video = true;
            if (key.rfind("codec_type", 0) == 0 && value == "audio") sound = true;
            // The first non-zero value wins, and sorting puts "width" ahead of "width#2".
            if (key.rfind("width", 0) == 0 && !width) width = std::stoul(value);
            if (key.rfind("height", 0) == 0 && !height) height = std::stoul(value);
        }
        const std::unique_ptr<FileInfo> info = identifyBuffer(bytes.data(), uint32_t(bytes.size()));
        const std::string major = probe.count("TAG:major_brand") ? probe.at("TAG:major_brand") : "";
        const std::string compatible = probe.count("TAG:compatible_brands") ? probe.at("TAG:compatible_brands") : "";
        EXPECT_EQ(info->getFileType(), typeFromBrands(major, compatible, video, sound)) << major << " " << compatible;
        // "2021-03-04T05:06:07.000000Z" as local (here UTC) text.
        std::string created = probe.count("TAG:creation_time") ? probe.at("TAG:creation_time") : "";
        // 19 characters reach through the seconds, so the fraction and the Z are left out: the
        // example becomes "2021/03/04 05:06:07". With no creation time from ffprobe, the
        // comparison is skipped.
        if (created.size() >= 19) {
            created = created.substr(0, 4) + "/" + created.substr(5, 2) + "/" + created.substr(8, 2) + " " +
                      created.substr(11, 8);
            EXPECT_EQ(info->getTimeStamp(), created);
        }
        EXPECT_NEAR(info->getDuration(), number(probe, "duration"), 0.05);
        // Both stay 0 for a file without a picture, such as the m4a one.
        if (width && height) {
            EXPECT_EQ(info->getElementText(fieWidth), std::to_string(width));
            EXPECT_EQ(info->getElementText(fieHeight), std::to_string(height));
        }
    }
}

TEST(ASFOracle, StreamsRatesAndTextsAsExiftoolReadsThem) {
    REQUIRE_TOOL("exiftool");
    for (const std::string name : {"wmv", "wma"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = fixtureBytes(name);
        REQUIRE_FIXTURE(bytes, name);
        const auto tags = exiftoolTags(Fixtures::get().path(name));
        const std::unique_ptr<FileInfo> info = identifyBuffer(bytes.data(), uint32_t(bytes.size()));
        // The wma file has no picture, so its size is compared only if exiftool reports one.
        if (tags.count("ImageWidth")) {
            EXPECT_EQ(info->getElementText(fieWidth), tags.at("ImageWidth"));
            EXPECT_EQ(info->getElementText(fieHeight), tags.at("ImageHeight"));
        }
        EXPECT_EQ(info->getElementText(fieAudioChannels), tags.at("AudioChannels"));
        EXPECT_EQ(info->getElementText(fieBitRate), tags.at("MaxBitrate"));
        // The play duration, cut to a tenth of a second.
        EXPECT_NEAR(info->getDuration(), std::floor(number(tags, "Duration") * 10 + 1e-6) / 10, 0.001);
        // These three texts are the ones Fixtures passes to ffmpeg as metadata.
        EXPECT_EQ(info->getTitle(), tags.at("Title"));
        EXPECT_EQ(info->getAuthor(), tags.at("Author"));
        EXPECT_EQ(info->getCopyright(), tags.at("Copyright"));
        // ffmpeg stores the comment in the extended content description,
        // which is not read; the plain one leaves its description empty.
    }
}

TEST(FLVOracle, MetadataAndAudioAsExiftoolReadsThem) {
    REQUIRE_TOOL("exiftool");
    const std::vector<uint8_t> bytes = fixtureBytes("flv");
    REQUIRE_FIXTURE(bytes, "flv");
    const auto tags = exiftoolTags(Fixtures::get().path("flv"));
    const std::unique_ptr<FileInfo> info = identifyBuffer(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(info->getElementText(fieWidth), tags.at("ImageWidth"));
    EXPECT_EQ(info->getElementText(fieHeight), tags.at("ImageHeight"));
    EXPECT_NEAR(info->getDuration(), number(tags, "Duration"), 0.001);
    EXPECT_NEAR(info->getVideoFramesPerSecond(), number(tags, "FrameRate"), 0.001);
    // Rates pass through a six-digit text of kbit/s.
    EXPECT_NEAR(info->getVideoBitRate(), number(tags, "VideoBitrate"), number(tags, "VideoBitrate") * 1e-5 + 1);
    // Six digits turn 1234567 bit/s into 1234.57 kbit/s, which reads back as 1234570, 3 off. The
    // relative part of the tolerance allows about 12 there, and the added 1 covers small rates.
    EXPECT_NEAR(info->getAudioBitRate(), number(tags, "AudioBitrate"), number(tags, "AudioBitrate") * 1e-5 + 1);
    EXPECT_EQ(info->getElementText(fieAudioChannels), tags.at("AudioChannels"));
    // The format's own rate steps: 44 kHz is stored as index 3.
    EXPECT_EQ(info->getAudioFrequency(), tags.at("AudioSampleRate") == "44100" ? 44000u : 0u);
    // The element must be there and say "false"; an empty text would not pass.
    EXPECT_EQ(info->getElementText(fieEncrypted), "false");
}

// Needs both tools: ffprobe supplies the picture size, and exiftool the bit rate, duration and
// title.
TEST(RealMediaOracle, RateDurationAndTextsAsExiftoolReadsThem) {
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("ffprobe");
    const std::vector<uint8_t> bytes = fixtureBytes("rm");
    REQUIRE_FIXTURE(bytes, "rm");
    const std::string path = Fixtures::get().path("rm");
    const auto tags = exiftoolTags(path);
    const auto probe = keyValues(
        runTool("ffprobe -v error -show_entries stream=width,height,channels,sample_rate -of default=nw=1 " +
                quoted(path)));
    const std::unique_ptr<FileInfo> info = identifyBuffer(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(info->getElementText(fieBitRate), tags.at("AvgBitrate"));
    EXPECT_NEAR(info->getDuration(), number(tags, "Duration"), 0.001);
    EXPECT_EQ(info->getTitle(), tags.at("Title"));
    // The plain key holds the first width printed, and at() throws if ffprobe printed none.
    EXPECT_EQ(info->getElementText(fieWidth), probe.at("width"));
    EXPECT_EQ(info->getElementText(fieHeight), probe.at("height"));
}
