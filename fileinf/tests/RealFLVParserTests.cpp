// The RealAudio, RealMedia and FLV parsers and their handlers over small
// files built here.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <cstring>

#include "FileTypeFLV.h"
#include "FileTypeRA.h"
#include "FileTypeRM.h"
#include "VideoTestSupport.h"
#include "fileinf/FLVParser.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/RAParser.h"
#include "fileinf/RMParser.h"
#include "testsupport/LogCapture.h"

using namespace FileInf;
using namespace VideoTest;

namespace {

template <class Handler>
std::unique_ptr<FileInfo> analyzed(const std::vector<uint8_t>& bytes, bool* accepted = nullptr) {
    auto view = viewOf(bytes);
    auto info = std::make_unique<FileInfo>();
    const bool ok = Handler(view.get(), bytes.size(), info.get()).analyze();
    if (accepted) *accepted = ok;
    return info;
}

ByteWriter& lengthText(ByteWriter& w, const std::string& text) { return w.u8(uint32_t(text.size())).text(text); }

// A version-4 RealAudio header with the given rate and channels.
std::vector<uint8_t> realAudio4(uint32_t rate, uint32_t channels, uint32_t dataSize, const char* magic = ".ra4") {
    ByteWriter w;
    w.u8(0x2E).u8(0x72).u8(0x61).u8(0xFD).be16(4).be16(0).text(magic).be32(dataSize).zeros(48 - 16).be16(rate)
        .zeros(4).be16(channels);
    lengthText(w, "Int4");
    lengthText(w, "28_8").zeros(3);
    lengthText(w, "Song");
    lengthText(w, "Singer");
    lengthText(w, "");
    w.u8(0);
    return w.bytes;
}

std::vector<uint8_t> chunk(const std::string& id, const std::vector<uint8_t>& body) {
    ByteWriter w;
    w.text(id).be32(uint32_t(10 + body.size())).be16(0).raw(body);
    return w.bytes;
}

// A DATA chunk holding packets of the given payload sizes (12-byte packet
// headers, version 0).
std::vector<uint8_t> dataChunk(std::initializer_list<uint16_t> payloads) {
    ByteWriter body;
    body.be32(uint32_t(payloads.size())).be32(0);
    for (uint16_t payload : payloads) body.be16(0).be16(uint16_t(12 + payload)).be16(0).be32(0).u8(0).u8(2).zeros(payload);
    return chunk("DATA", body.bytes);
}

std::vector<uint8_t> mediaProperties(const std::string& mime, const std::vector<uint8_t>& specific) {
    ByteWriter w;
    w.zeros(30);
    lengthText(w, "stream");
    lengthText(w, mime);
    w.be32(uint32_t(specific.size())).raw(specific);
    return chunk("MDPR", w.bytes);
}

std::vector<uint8_t> fileHeader(uint32_t headers) {
    ByteWriter w;
    w.text(".RMF").be32(18).be16(0).be32(0).be32(headers);
    return w.bytes;
}

}  // namespace

TEST(RAParser, Version3EndAndTexts) {
    ByteWriter w;
    w.u8(0x2E).u8(0x72).u8(0x61).u8(0xFD).be16(3).be16(0x30).zeros(10).be32(1000);
    lengthText(w, "Title");
    lengthText(w, std::string("Au\0thor", 7));
    lengthText(w, "(c)");
    w.zeros(40);
    Parsed<RAParser> parsed(w.bytes, Parser::pfAll);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getEndOffset(), 1056u);
    const auto info = analyzed<FileTypeRA>(w.bytes);
    EXPECT_EQ(info->getFileType(), ftRA);
    EXPECT_EQ(info->getEstimatedFileSize(), 1056u);
    EXPECT_EQ(info->getTitle(), "Title");
    EXPECT_EQ(info->getAuthor(), "Au");
    EXPECT_EQ(info->getCopyright(), "(c)");
}

TEST(RAParser, Version4NeedsItsMarker) {
    Parsed<RAParser> good(realAudio4(22050, 2, 5000), Parser::pfAll);
    EXPECT_EQ(good.result, Parser::prEndFound);
    EXPECT_EQ(good.parser.getEndOffset(), 5040u);
    EXPECT_EQ(good.parser.getSampleRate(), 22050u);
    EXPECT_EQ(good.parser.getChannels(), 2u);
    EXPECT_EQ(good.parser.getTitle(), "Song");
    EXPECT_EQ(good.parser.getAuthor(), "Singer");
    EXPECT_EQ(Parsed<RAParser>(realAudio4(22050, 2, 5000, ".ra5"), Parser::pfAll).result, Parser::prNotThisFormat);
    // The comment's length must be readable.
    std::vector<uint8_t> cut = realAudio4(22050, 2, 5000);
    cut.pop_back();
    EXPECT_EQ(Parsed<RAParser>(cut, Parser::pfAll).result, Parser::prNotThisFormat);
    EXPECT_EQ(Parsed<RAParser>(cut, Parser::pfEndOffset).result, Parser::prEndFound);
}

TEST(RMParser, VideoAndAudioStreamsRatesTextsAndIndex) {
    ByteWriter prop;
    prop.zeros(4).be32(80000).zeros(12).be32(61500).zeros(14);
    ByteWriter cont;
    cont.be16(4).text("Abcd").be16(2).text("Au").be16(0).be16(0);
    ByteWriter video;
    video.be32(34).text("VIDO").text("RV10").be16(320).be16(240).be16(12).zeros(16);
    ByteWriter index;
    index.be32(3).be16(0).be32(0);  // three records, no next index
    ByteWriter w;
    w.raw(fileHeader(6)).raw(chunk("PROP", prop.bytes)).raw(chunk("CONT", cont.bytes))
        .raw(mediaProperties("video/x-pn-realvideo", video.bytes))
        .raw(mediaProperties("audio/x-pn-realaudio", realAudio4(22050, 2, 0))).raw(dataChunk({38}));
    const size_t indexAt = w.size();
    w.text("INDX").be32(20).be16(0).raw(index.bytes).zeros(42);
    Parsed<RMParser> parsed(w.bytes, Parser::pfAll);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getEndOffset(), indexAt + 62);
    const auto info = analyzed<FileTypeRM>(w.bytes);
    EXPECT_EQ(info->getFileType(), ftRMV);
    EXPECT_EQ(info->getElementText(fieDuration), "61.5");
    EXPECT_EQ(info->getBitRate(), 80000u);
    EXPECT_EQ(info->getElementText(fieResolution), "320x240");
    EXPECT_EQ(info->getBitsPerPixel(), 12u);
    EXPECT_EQ(info->getAudioFrequency(), 22050u);
    EXPECT_EQ(info->getAudioChannels(), 2u);
    EXPECT_EQ(info->getTitle(), "Abcd");
    EXPECT_EQ(info->getAuthor(), "Au");
    EXPECT_FALSE(info->isPresent(fieCopyright));
}

TEST(RMParser, DataChunksEndWithTheirPacketsAndMetadataChunksAreWalked) {
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;  // after the file header and one packet chunk
        size_t end;                 // past the packet chunk
    };
    ByteWriter metadata;
    metadata.text("RMMD").be32(40).zeros(32);
    ByteWriter claiming;
    claiming.text("DATA").be32(600u << 20).be16(0).be32(2).be32(0);
    claiming.be16(0).be16(112).be16(0).be32(0).u8(0).u8(2).zeros(100);
    claiming.be16(1).be16(60).be16(0).be32(0).be16(0).u8(0).zeros(47);
    const size_t claimingPackets = claiming.size();
    claiming.zeros(200);  // then other data: no packet header
    claiming.bytes[claimingPackets] = 0x47;
    const Case cases[] = {
        {"a metadata chunk at the end", metadata.bytes, 40},
        {"a data chunk claiming 600 MB", claiming.bytes, claimingPackets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteWriter w;
        w.raw(fileHeader(3)).raw(dataChunk({20, 30}));
        const size_t before = w.size();
        w.raw(c.tail);
        EXPECT_EQ(Parsed<RMParser>(w.bytes, Parser::pfEndOffset).parser.getEndOffset(), before + c.end);
    }
}

TEST(RMParser, WalkLimits) {
    // At most the header count plus 10 chunks.
    ByteWriter many;
    many.raw(fileHeader(5));
    for (int i = 0; i < 20; ++i) many.raw(dataChunk({}));
    EXPECT_EQ(Parsed<RMParser>(many.bytes, Parser::pfAll).parser.getEndOffset(), 18u + 15 * 18);

    // A chunk of size 0 ends the walk there, whatever count the header gives.
    ByteWriter zero;
    zero.raw(fileHeader(0xFFFFFFFF)).raw(dataChunk({})).text("DATA").be32(0).be16(0).zeros(20);
    const auto started = std::chrono::steady_clock::now();
    Parsed<RMParser> parsed(zero.bytes, Parser::pfAll);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getEndOffset(), 18u + 18);
    EXPECT_EQ(parsed.parser.getFileType(), ftRMA);

    // A chunk body cut short fails the parse.
    ByteWriter cut;
    cut.raw(fileHeader(1)).text("PROP").be32(50).be16(0).zeros(10);
    EXPECT_EQ(Parsed<RMParser>(cut.bytes, Parser::pfAll).result, Parser::prNotThisFormat);
}

namespace {

struct FLVBuilder {
    ByteWriter out;
    FLVBuilder() { out.text("FLV").u8(1).u8(5).be32(9).be32(0); }
    FLVBuilder& tag(uint8_t flags, const std::vector<uint8_t>& data) {
        out.u8(flags).be24(uint32_t(data.size())).be32(0).be24(0).raw(data).be32(uint32_t(11 + data.size()));
        return *this;
    }
};

struct AMF {
    ByteWriter out;
    AMF& name(const std::string& n) { out.be16(uint32_t(n.size())).text(n); return *this; }
    AMF& number(const std::string& n, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        name(n).out.u8(0).be64(bits);
        return *this;
    }
    AMF& boolean(const std::string& n, bool v) { name(n).out.u8(1).u8(v); return *this; }
    AMF& string(const std::string& n, const std::string& v) { name(n).out.u8(2); name(v); return *this; }
    AMF& array(const std::string& n) { name(n).out.u8(8).be32(0); return *this; }
    AMF& end() { out.u8(0).u8(0).u8(9); return *this; }
};

std::vector<uint8_t> onMetaData(const std::function<void(AMF&)>& entries) {
    AMF amf;
    amf.out.u8(2);
    amf.array("onMetaData");
    entries(amf);
    amf.end();
    return amf.out.bytes;
}

std::vector<uint8_t> withVideo(const std::vector<uint8_t>& script) {
    FLVBuilder b;
    b.tag(18, script).tag(9, {0x12, 0, 0});
    return b.out.bytes;
}

}  // namespace

TEST(FLVParser, TagsWalkedToTheEnd) {
    FLVBuilder two;
    two.tag(8, {0x2F, 0}).tag(9, {0x12, 0, 0, 0});
    Parsed<FLVParser> parsed(two.out.bytes, Parser::pfAll);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getEndOffset(), two.out.size());
    EXPECT_EQ(parsed.parser.getSampleRate(), 44000u);
    EXPECT_EQ(parsed.parser.getChannels(), 2u);

    // One tag: kept, its end not found; refused after an unsound header or
    // with a stream id.
    FLVBuilder one;
    one.tag(9, {0x12});
    Parsed<FLVParser> single(one.out.bytes, Parser::pfAll);
    EXPECT_EQ(single.result, Parser::prNoEndMark);
    EXPECT_EQ(single.parser.getEndOffset(), one.out.size());
    std::vector<uint8_t> version2 = one.out.bytes;
    version2[3] = 2;
    EXPECT_EQ(Parsed<FLVParser>(version2, Parser::pfAll).result, Parser::prNotThisFormat);
    std::vector<uint8_t> stream = one.out.bytes;
    stream[13 + 10] = 1;
    EXPECT_EQ(Parsed<FLVParser>(stream, Parser::pfAll).result, Parser::prNotThisFormat);
    std::vector<uint8_t> previous = one.out.bytes;
    previous[12] = 11;
    EXPECT_EQ(Parsed<FLVParser>(previous, Parser::pfAll).result, Parser::prNotThisFormat);
}

TEST(FLVParser, MetadataValues) {
    LogCapture log;
    const auto bytes = withVideo(onMetaData([](AMF& a) {
        a.number("width", 640).number("height", 360).number("videodatarate", 500).number("audiodatarate", 64)
            .number("duration", 30.5).number("framerate", 25).boolean("hasAudio", true).string("creationdate", "Mon Mar 1");
    }));
    Parsed<FLVParser> parsed(bytes, Parser::pfAll);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    const auto info = analyzed<FileTypeFLV>(bytes);
    EXPECT_EQ(info->getElementText(fieResolution), "640x360");
    EXPECT_EQ(info->getVideoBitRate(), 500000u);
    EXPECT_EQ(info->getAudioBitRate(), 64000u);
    EXPECT_EQ(info->getElementText(fieDuration), "30.5");
    EXPECT_EQ(info->getElementText(fieVideoFramesPerSecond), "25.00");
    EXPECT_EQ(info->getTimeStamp(), "Mon Mar 1");
    EXPECT_EQ(info->getElementText(fieEncrypted), "false");
    EXPECT_EQ(info->getEstimatedFileSize(), bytes.size());
    EXPECT_TRUE(log.contains("Unused property onMetaData.hasAudio = 'true'"));
}

TEST(FLVParser, NumbersPassThroughSixDigitTextAndOutOfRangeOnesAreDropped) {
    const struct {
        double value;
        uint32_t width, rate;  // the rate is the value in kbit/s
    } cases[] = {{1234567.8, 1234570, 1234570000}, {std::nan(""), 0, 0}, {-5, 0, 0}, {1e12, 0, 0},
                 {INFINITY, 0, 0}, {0.9, 0, 900}, {4294967295.0, 0, 0}};
    for (const auto& c : cases) {
        const auto bytes = withVideo(onMetaData([&](AMF& a) { a.number("width", c.value).number("videodatarate", c.value); }));
        Parsed<FLVParser> parsed(bytes, Parser::pfAll);
        EXPECT_EQ(parsed.parser.getWidth(), c.width) << c.value;
        EXPECT_EQ(parsed.parser.getVideoBitRate(), c.rate) << c.value;
    }
}

TEST(FLVParser, RefusedValuesDropTheWholeMap) {
    // An object (type 3) among the entries.
    AMF withObject;
    withObject.out.u8(2);
    withObject.array("onMetaData").number("width", 640).name("keyframes").out.u8(3);
    withObject.end();
    // Arrays nested past the limit.
    AMF deep;
    deep.out.u8(2);
    deep.array("onMetaData").number("width", 640);
    for (int i = 0; i < 10000; ++i) deep.array("a");
    for (int i = 0; i < 10000; ++i) deep.end();
    deep.end();
    for (const auto& script : {withObject.out.bytes, deep.out.bytes}) {
        const auto started = std::chrono::steady_clock::now();
        Parsed<FLVParser> parsed(withVideo(script), Parser::pfAll);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.parser.getWidth(), 0u);
    }
    // Within the limit nested arrays are read.
    AMF nested;
    nested.out.u8(2);
    nested.array("onMetaData").array("inner").number("x", 1).end().number("width", 320).end();
    EXPECT_EQ(Parsed<FLVParser>(withVideo(nested.out.bytes), Parser::pfAll).parser.getWidth(), 320u);
}

TEST(FLVParser, FilteredTagsAndLongScriptNames) {
    FLVBuilder filtered;
    filtered.tag(0x28, {0x2E, 0}).tag(0x20 | 18, onMetaData([](AMF& a) { a.number("width", 640); })).tag(9, {0});
    Parsed<FLVParser> parsed(filtered.out.bytes, Parser::pfAll);
    EXPECT_TRUE(parsed.parser.isEncrypted());
    EXPECT_EQ(parsed.parser.getSampleRate(), 0u);
    EXPECT_EQ(parsed.parser.getWidth(), 0u);
    EXPECT_EQ(analyzed<FileTypeFLV>(filtered.out.bytes)->getElementText(fieEncrypted), "true");

    ByteWriter longName;
    longName.u8(2).be16(1025).zeros(1025);
    EXPECT_EQ(Parsed<FLVParser>(withVideo(longName.bytes), Parser::pfAll).result, Parser::prNoEndMark);
}
