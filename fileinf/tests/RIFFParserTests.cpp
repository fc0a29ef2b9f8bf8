/*
 * Builds small RIFF files in memory, runs RIFFParser over them and checks the result code, file
 * type, end offset and the audio and video values it reports. chunk makes the basic block, and
 * list and riff wrap finished chunks in it, so files are put together from the inside out; the
 * other helpers make chunk bodies. Some tests then overwrite a size field so that it claims more
 * than is there. The last test instead sends corpus files through identifyBuffer and compares the
 * outcome with exiftool where that is installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testsupport/ByteBuilder.h"
#include "MemoryDataView.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "fileinf/RIFFParser.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/LogCapture.h"

using namespace FileInf;
using TestSupport::Bytes;

namespace {

// A chunk: id, little-endian size, data, a pad byte after odd data.
std::vector<uint8_t> chunk(const std::string& id, const std::vector<uint8_t>& data) {
    Bytes b;
    b.text(0, id).le32(4, uint32_t(data.size())).raw(8, data);
    // The size field does not count the pad byte: 3 bytes of data store size 3 but take 8 + 3 + 1
    // = 12 bytes.
    if (data.size() & 1) b.u8(b.size(), 0);
    return b.data;
}

// The four type characters are part of the list's data, so its size counts them: one avih chunk of
// 8 + 56 bytes gives 4 + 64 = 68.
std::vector<uint8_t> list(const std::string& type, const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> data(type.begin(), type.end());
    for (const auto& c : chunks) data.insert(data.end(), c.begin(), c.end());
    return chunk("LIST", data);
}

// Laid out like a list, with the form in place of the type. With no chunks the size is 4 and the
// file 12 bytes.
std::vector<uint8_t> riff(const std::string& form, const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> data(form.begin(), form.end());
    for (const auto& c : chunks) data.insert(data.end(), c.begin(), c.end());
    return chunk("RIFF", data);
}

// The common wave format header; 18 bytes with its extra-size field, as
// stream formats carry it, or 16 as many "fmt " chunks do.
std::vector<uint8_t> waveFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond,
                                size_t size = 18) {
    return Bytes(size).le16(0, tag).le16(2, channels).le32(4, rate).le32(8, bytesPerSecond).le16(12, 4).le16(14, 16).data;
}

// 40000 microseconds per frame are expected back as 1000000 / 40000 = 25 frames per second.
std::vector<uint8_t> aviHeader(uint32_t microsecondsPerFrame, uint32_t bytesPerSecond, uint32_t width, uint32_t height) {
    return Bytes(56).le32(0, microsecondsPerFrame).le32(4, bytesPerSecond).le32(32, width).le32(36, height).data;
}

// The stream's rate is a fraction, rate over scale: 44100 over 2 is 22050, the same rate the AVI
// row below has in its strf chunk.
std::vector<uint8_t> streamHeader(const std::string& type, uint32_t scale, uint32_t rate) {
    return Bytes(56).text(0, type).le32(20, scale).le32(24, rate).data;
}

// A 6-byte directory header, a 16-byte entry per image, then 4 filler bytes per image. Two sizes
// put the images at 6 + 32 = 38 and at 42, and the file ends at 46, so the offsets in the entries
// stay inside it.
std::vector<uint8_t> iconFile(const std::vector<std::pair<uint8_t, uint8_t>>& sizes) {
    Bytes b(6);
    b.le16(2, 1).le16(4, uint16_t(sizes.size()));
    const uint32_t first = uint32_t(6 + 16 * sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        b.u8(6 + 16 * i, sizes[i].first).u8(7 + 16 * i, sizes[i].second).le32(14 + 16 * i, 4).le32(18 + 16 * i, first + 4 * uint32_t(i));
    b.raw(b.size(), std::vector<uint8_t>(4 * sizes.size(), 0xAA));
    return b.data;
}

struct Parsed {
    int result;
    RIFFParser* parser;
};

}  // namespace

TEST(RIFFParser, FormsAndChunksFromTable) {
    // 12 bytes of form header, 24 of format chunk and 8 of empty data chunk make the 44 expected
    // as the end.
    const std::vector<uint8_t> wave = riff("WAVE", {chunk("fmt ", waveFormat(1, 2, 44100, 176400, 16)), chunk("data", {})});
    // "odd " has 3 bytes and a pad byte; the format chunk is read 2 bytes
    // past its 16, which the next chunk supplies.
    std::vector<uint8_t> waveWithPad = riff("WAVE", {chunk("odd ", {1, 2, 3}), chunk("fmt ", waveFormat(1, 1, 8000, 16000, 16)),
                                                     chunk("data", {9, 9})});
    // A 0 in end only leaves out the check against a fixed number; zeros in the other columns are
    // real expectations. So the WAVE rows expect no audio frequency although their format chunks
    // hold a rate, and only the AVI row expects one.
    const struct {
        std::string name;
        std::vector<uint8_t> data;
        uint32_t flags;
        int result;
        uint32_t type;
        uint64_t end;
        uint32_t channels, audioBitRate, width, height, audioFrequency;
        float fps;
    } cases[] = {
        {"WAVE with format and empty data chunk", wave, Parser::pfAll, Parser::prNoEndMark, ftWAV, 44, 2, 1411200, 0, 0, 0, 0},
        {"odd chunk followed by its pad byte", waveWithPad, Parser::pfAll, Parser::prEndFound, ftWAV, 58, 1, 128000, 0, 0, 0, 0},
        {"CDR9", riff("CDR9", {chunk("fmt ", waveFormat(1, 2, 1, 1))}), Parser::pfAll, 0, ftCDR, 0, 2, 8, 0, 0, 0, 0},
        {"CDRA", riff("CDRA", {}), Parser::pfAll, 0, ftCDR, 12, 0, 0, 0, 0, 0, 0},
        {"unknown form reads no chunk", riff("XYZW", {chunk("fmt ", waveFormat(1, 2, 1, 1))}), Parser::pfAll, 0, ftRIFF, 0, 0, 0, 0, 0, 0, 0},
        {"WEBP", riff("WEBP", {}), Parser::pfAll, 0, ftWEBP, 12, 0, 0, 0, 0, 0, 0},
        {"DLS", riff("DLS ", {}), Parser::pfAll, 0, ftDLS, 12, 0, 0, 0, 0, 0, 0},
        {"RMID", riff("RMID", {}), Parser::pfAll, 0, ftRMI, 12, 0, 0, 0, 0, 0, 0},
        {"AVI header and audio stream",
         riff("AVI ", {list("hdrl", {chunk("avih", aviHeader(40000, 1000, 320, 240)),
                                      list("strl", {chunk("strh", streamHeader("auds", 2, 44100)),
                                                    chunk("strf", waveFormat(1, 2, 22050, 88200))})})}),
         Parser::pfAll, 0, ftAVI, 0, 2, 705600, 320, 240, 22050, 25.0f},
        {"animated cursor keeps the largest icon",
         riff("ACON", {list("fram", {chunk("icon", iconFile({{32, 32}})), chunk("icon", iconFile({{48, 48}, {16, 16}}))})}),
         Parser::pfAll, 0, ftANI, 0, 0, 0, 48, 48, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileInfTest::MemoryDataView view(c.data, 1, 1 << 20, false);
        RIFFParser parser(&view);
        EXPECT_EQ(parser.parse(c.flags), c.result);
        EXPECT_EQ(parser.getFileType(), c.type);
        if (c.end != 0) { EXPECT_EQ(parser.getEndOffset(), c.end); }
        EXPECT_EQ(parser.getEndOffset(), c.data.size());
        EXPECT_EQ(parser.getAudioChannels(), c.channels);
        EXPECT_EQ(parser.getAudioBitRate(), c.audioBitRate);
        EXPECT_EQ(parser.getWidth(), c.width);
        EXPECT_EQ(parser.getHeight(), c.height);
        EXPECT_EQ(parser.getAudioFrequency(), c.audioFrequency);
        EXPECT_FLOAT_EQ(parser.getVideoFramesPerSecond(), c.fps);
    }
}

TEST(RIFFParser, MovieListIsSkippedByItsDeclaredSize) {
    // The movi list claims 1 MB that is not there: it is passed over, and the
    // walk ends at the next header test without reading movie data.
    Bytes avi;
    avi.data = riff("AVI ", {list("hdrl", {chunk("avih", aviHeader(33333, 0, 64, 48))})});
    const size_t movi = avi.size();
    avi.text(movi, "LIST").le32(movi + 4, 1000000).text(movi + 8, "movi").raw(movi + 12, {0, 0, 0, 0});
    // The form has to claim as much as the list does, or it would cut the list short. The movi
    // list starts at 12 + 12 + 64 = 88, and both now end at 88 + 8 + 1000000 = 1000096.
    avi.le32(4, uint32_t(movi + 8 + 1000000 - 8));
    LogCapture log;
    FileInfTest::MemoryDataView view(avi.data, 1, 1 << 20, false);
    RIFFParser parser(&view);
    EXPECT_EQ(parser.parse(Parser::pfAll), Parser::prEndFound);
    EXPECT_EQ(parser.getWidth(), 64u);
    // The message gives the list's start and declared end in hex, here 0x58 and 0xf42a0.
    EXPECT_TRUE(log.contains("Skipping LIST 'movi' at 0x" + [&] {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%zx ends 0x%zx", movi, movi + 1000008);
        return std::string(hex);
    }())) << ::testing::PrintToString(log.texts());
}

TEST(RIFFParser, HeaderOnlyWithoutMetadataAndShortChunks) {
    // Without the metadata flag only the header is read: an unreadable chunk
    // list still gives 0.
    Bytes broken;
    broken.text(0, "RIFF").le32(4, 4000).text(8, "AVI ").text(12, "avih").le32(16, 56);
    FileInfTest::MemoryDataView view(broken.data, 1, 1 << 20, false);
    RIFFParser parser(&view);
    EXPECT_EQ(parser.parse(Parser::pfFileType | Parser::pfEndOffset), Parser::prEndFound);
    // Taken from the size field, 4000 + 8, although the data stops at byte 20.
    EXPECT_EQ(parser.getEndOffset(), 4008u);
    // With it, the AVI header read is required and fails.
    EXPECT_EQ(parser.parse(Parser::pfAll), Parser::prNotThisFormat);

    Bytes notRiff;
    notRiff.text(0, "RIFX").le32(4, 4).text(8, "WAVE");
    FileInfTest::MemoryDataView other(notRiff.data, 1, 1 << 20, false);
    EXPECT_EQ(RIFFParser(&other).parse(Parser::pfAll), Parser::prNotThisFormat);
}

TEST(RIFFParser, NestedListsAreBoundedByTheirParentAndDepth) {
    // A list claiming more than its parent holds: its walk stops at the
    // parent's end, where the next (outer) chunk is read normally.
    std::vector<uint8_t> inner = list("strl", {chunk("strh", streamHeader("auds", 1, 8000))});
    Bytes outer;
    outer.data = riff("AVI ", {list("hdrl", {inner}), chunk("fmt ", waveFormat(1, 6, 1, 2))});
    // 12 bytes of RIFF header and 12 of the hdrl list put the inner list at 24, and its size field
    // 4 bytes further.
    outer.le32(12 + 12 + 4, 0x7FFFFFF0);  // the inner list's size
    FileInfTest::MemoryDataView view(outer.data, 1, 1 << 20, false);
    RIFFParser parser(&view);
    // Unbounded, the inner walk would run on to the end of the data and
    // meet an unreadable header there (result 1).
    EXPECT_EQ(parser.parse(Parser::pfAll), Parser::prEndFound);
    EXPECT_EQ(parser.getAudioChannels(), 6u);

    // Lists nested 4000 deep: the walk stops at its depth limit.
    std::vector<uint8_t> deep = chunk("fmt ", waveFormat(1, 3, 1, 2));
    // Each round wraps the previous result in 12 more bytes, so the format chunk ends up
    // innermost, below all 4000 lists.
    for (int i = 0; i < 4000; ++i) deep = list("deep", {deep});
    const std::vector<uint8_t> file = riff("WAVE", {deep});
    FileInfTest::MemoryDataView deepView(file, 1, 1 << 24, false);
    RIFFParser deepParser(&deepView);
    EXPECT_NE(deepParser.parse(Parser::pfAll), Parser::prNotThisFormat);
    // The innermost chunk would give 3 channels; 0 shows that the walk did not get down to it,
    // while the file itself is still accepted.
    EXPECT_EQ(deepParser.getAudioChannels(), 0u);
}

TEST(RIFFParser, CorpusSamplesAgainstExiftool) {
    const struct {
        const char* file;
        uint32_t type;
        const char* exifChannels;  // exiftool tag for the channel count, or null
    } samples[] = {{"RIFF.wav", ftWAV, "NumChannels"}, {"RIFF.avi", ftAVI, nullptr}, {"RIFF.webp", ftWEBP, nullptr},
                   {"Pentax.avi", ftAVI, nullptr}};
    const bool exiftool = TestSupport::hasTool("exiftool");
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.file);
        const std::string path = std::string(KX_CORPUS_DIR) + "/format-samples/" + sample.file;
        const std::vector<uint8_t> bytes = TestSupport::readFileBytes(path);
        // The skip returns from the test, so samples after the first missing one are not looked
        // at. Failures already recorded still count.
        if (bytes.empty()) GTEST_SKIP() << "corpus file missing: " << sample.file;
        // Only the bytes are passed and not the name, so the type has to come from the content.
        std::unique_ptr<FileInfo> info = identifyBuffer(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(info->getFileType(), sample.type) << getFileTypeName(info->getFileType());
        if (!exiftool) continue;
        if (sample.type == ftAVI) {
            EXPECT_EQ(info->getElementText(fieWidth), TestSupport::exiftoolTag(path, "ImageWidth"));
            EXPECT_EQ(info->getElementText(fieHeight), TestSupport::exiftoolTag(path, "ImageHeight"));
        }
        if (sample.exifChannels) {
            EXPECT_EQ(info->getElementText(fieAudioChannels), TestSupport::exiftoolTag(path, sample.exifChannels));
        }
    }
    // Reached after the types were checked; the skip keeps the missing comparison visible in the
    // report.
    if (!exiftool) GTEST_SKIP() << "exiftool missing (package libimage-exiftool-perl); types checked only";
}
