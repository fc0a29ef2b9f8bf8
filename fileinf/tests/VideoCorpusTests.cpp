// Real video and audio container files: the shared corpus (stripped samples,
// so their ends are not checked) against exiftool, and the forensics-samples
// package's complete movies against ffprobe and mediainfo.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "VideoTestSupport.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "fileinf/MPEGPSParser.h"
#include "fileinf/QTParser.h"

using namespace FileInf;
using namespace VideoTest;

namespace {

// Runs real media files through the identification code and checks the values it reports against
// what external tools read from the same files. One test walks a table of corpus samples and
// compares file type, elements, duration and creation time; the other takes complete movies and
// also runs a parser directly to see where it finds the end. Both load a whole file into memory
// and go through the same identify helper. Each skips itself when its tools or its sample files
// are not there.
const std::string samplesDir = "/usr/share/forensics-samples/original-files";

// An empty name gives the samples folder itself, which the skip message relies on.
std::string corpusPath(const std::string& name) {
    return (std::filesystem::path(KX_CORPUS_DIR) / "format-samples" / name).string();
}


// The size is narrowed to 32 bits, so a file has to stay below 4 GiB to be seen whole. Callers
// declare the bytes before the result, so the buffer outlives it.
std::unique_ptr<FileInfo> identifyFile(const std::vector<uint8_t>& bytes) {
    return identifyBuffer(bytes.data(), uint32_t(bytes.size()));
}


}  // namespace

TEST(VideoCorpus, SamplesAreIdentifiedWithTheValuesExiftoolReads) {
    if (!haveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed (package in scripts/packages.txt)";
    // This one sample stands for the whole corpus: if another is missing there is no skip, and
    // readFile returns no bytes for it.
    if (!std::filesystem::exists(corpusPath("ASF.wmv"))) GTEST_SKIP() << "corpus missing: " << corpusPath("");
    const UtcTimeZone utc;
    // File, type, then FileInfo element name to exiftool tag.
    const struct {
        const char* file;
        uint32_t type;
        // An empty list still leaves the type, and where they apply the duration and creation
        // time, to be compared.
        std::vector<std::pair<uint32_t, const char*>> elements;
    } cases[] = {
        {"ASF.wmv", ftWMV, {{fieWidth, "ImageWidth"}, {fieHeight, "ImageHeight"}, {fieAudioChannels, "AudioChannels"}, {fieBitRate, "MaxBitrate"}}},
        // Its onMetaData holds a strict array (cue points), which refuses the
        // whole script value: no picture size or duration.
        {"Flash.flv", ftFLV, {{fieAudioChannels, "AudioChannels"}}},
        {"QuickTime.mov", ftMOV, {{fieWidth, "ImageWidth"}, {fieHeight, "ImageHeight"}}},
        {"QuickTime.m4a", ftM4A, {}},
        {"Real.ra", ftRA, {{fieAudioChannels, "Channels"}, {fieAudioFrequency, "SampleRate"}, {fieTitle, "Title"}}},
        {"Real.rm", ftRMA, {{fieBitRate, "AvgBitrate"}, {fieTitle, "Title"}, {fieAuthor, "Author"}, {fieCopyright, "Copyright"}}},
        {"MXF.mxf", ftMXF, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = corpusPath(c.file);
        const std::vector<uint8_t> bytes = readFile(path);
        const auto tags = exiftoolTags(path);
        const std::unique_ptr<FileInfo> info = identifyFile(bytes);
        EXPECT_EQ(info->getElementText(fieFileType), getFileTypeName(c.type));
        // at() throws when exiftool did not print the tag, so a missing tag fails the test instead
        // of passing unnoticed.
        for (const auto& [element, tag] : c.elements) EXPECT_EQ(info->getElementText(element), tags.at(tag)) << tag;
        // Durations of 0.1 s or less are left out because a reported zero would pass within the
        // tolerance anyway.
        if (c.type != ftFLV && tags.count("Duration") && std::atof(tags.at("Duration").c_str()) > 0.1) {
            EXPECT_NEAR(info->getDuration(), std::atof(tags.at("Duration").c_str()), 0.1);
        }
        // QuickTime's creation time, as local text (here UTC).
        if (c.type == ftMOV || c.type == ftM4A) {
            std::string created = tags.at("CreateDate");
            // Only the date's colons change: "2021:03:04 05:06:07" becomes "2021/03/04 05:06:07".
            created.replace(4, 1, "/").replace(7, 1, "/");
            EXPECT_EQ(info->getTimeStamp(), created);
        }
    }
}

TEST(VideoCorpus, CompleteMoviesEndAtTheirSizeWithTheValuesFfprobeAndMediainfoRead) {
    const std::string mpeg = samplesDir + "/movie2/movie-hello.mpeg";
    if (!std::filesystem::exists(mpeg)) GTEST_SKIP() << "forensics-samples-files is not installed";
    if (!haveTool("ffprobe") || !haveTool("mediainfo")) GTEST_SKIP() << "ffprobe or mediainfo is not installed";

    for (const std::string name : {"movie2/movie-hello.mp4", "movie1/VID_20191220_170832.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = samplesDir + "/" + name;
        const std::vector<uint8_t> bytes = readFile(path);
        // Parsed uses a block size of 1 by default, so no zero padding follows the data and the
        // end can be compared with the exact file size.
        Parsed<QTParser> parsed(bytes, Parser::pfAll);
        EXPECT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.parser.getEndOffset(), bytes.size());
        // The stream line comes first and the format line second, for example "320,240" and then
        // "2.000000"; the two getline calls depend on that order.
        std::istringstream probe(runTool("ffprobe -v error -select_streams v:0 -show_entries "
                                         "stream=width,height:format=duration -of csv=p=0 " + quoted(path)));
        std::string widthHeight, duration;
        std::getline(probe, widthHeight);
        std::getline(probe, duration);
        const std::unique_ptr<FileInfo> info = identifyFile(bytes);
        EXPECT_EQ(info->getElementText(fieWidth) + "," + info->getElementText(fieHeight), widthHeight);
        EXPECT_NEAR(info->getDuration(), std::atof(duration.c_str()), 0.05);
    }

    // The MPEG movie ends with its end code, then fill bytes.
    const std::vector<uint8_t> bytes = readFile(mpeg);
    const auto video = mediainfoFields(mpeg, "Video;%Format_Version%|%Width%|%Height%|%FrameRate%", 4);
    const std::string &version = video[0], &width = video[1], &height = video[2], &rate = video[3];
    const std::unique_ptr<FileInfo> info = identifyFile(bytes);
    // An MPEG-1 pack layer (its header starts 0010) carrying MPEG-2 video:
    // the pack layer decides the type.
    EXPECT_EQ(version, "Version 2");
    EXPECT_EQ(info->getFileType(), ftMPEG1);
    EXPECT_EQ(info->getElementText(fieWidth), width);
    EXPECT_EQ(info->getElementText(fieHeight), height);
    EXPECT_NEAR(info->getVideoFramesPerSecond(), std::atof(rate.c_str()), 0.01);
    Parsed<MPEGPSParser> sized(bytes, Parser::pfEndOffset);
    EXPECT_NE(sized.result, Parser::prNotThisFormat);
    // The fill bytes after the end code keep the end from being a known exact value, so it is only
    // bounded: past the middle and not beyond the file.
    EXPECT_GT(sized.parser.getEndOffset(), bytes.size() / 2);
    EXPECT_LE(sized.parser.getEndOffset(), bytes.size());
}
