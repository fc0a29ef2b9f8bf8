// The RealAudio, RealMedia and FLV parsers and their handlers over small
// files built here.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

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

// Runs the handler over the bytes and returns the FileInfo it was given, also when it refused
// them; accepted tells the two apart. The view is gone once this returns, so what a test asks of
// the result must not need the file's bytes.
template <class Handler>
std::unique_ptr<FileInfo> analyzed(const std::vector<uint8_t>& bytes, bool* accepted = nullptr) {
    auto view = viewOf(bytes);
    auto info = std::make_unique<FileInfo>();
    const bool ok = Handler(view.get(), bytes.size(), info.get()).analyze();
    if (accepted) *accepted = ok;
    return info;
}

// A one-byte length, then the text, so a text can have at most 255 bytes. Returns the writer so
// that calls can be chained.
ByteWriter& lengthText(ByteWriter& w, const std::string& text) { return w.u8(uint32_t(text.size())).text(text); }

// A version-4 RealAudio header with the given rate and channels.
std::vector<uint8_t> realAudio4(uint32_t rate, uint32_t channels, uint32_t dataSize, const char* magic = ".ra4") {
    // Fields sit at fixed offsets up to byte 56: dataSize at 12, the rate at 48, the channels at
    // 54. zeros(48 - 16) fills the gap behind the 16 bytes written so far. The texts after that
    // have a length each, so their places shift with their content.
    ByteWriter w;
    w.u8(0x2E).u8(0x72).u8(0x61).u8(0xFD).be16(4).be16(0).text(magic).be32(dataSize).zeros(48 - 16).be16(rate)
        .zeros(4).be16(channels);
    lengthText(w, "Int4");
    lengthText(w, "28_8").zeros(3);
    lengthText(w, "Song");
    lengthText(w, "Singer");
    lengthText(w, "");
    // The comment's length, 0. It is the last byte, the one a test below drops to make the header
    // unreadable.
    w.u8(0);
    return w.bytes;
}

std::vector<uint8_t> chunk(const std::string& id, const std::vector<uint8_t>& body) {
    ByteWriter w;
    // The size counts the chunk's own 10 header bytes, and no pad byte follows odd data.
    w.text(id).be32(uint32_t(10 + body.size())).be16(0).raw(body);
    return w.bytes;
}

// A DATA chunk holding packets of the given payload sizes (12-byte packet
// headers, version 0).
std::vector<uint8_t> dataChunk(std::initializer_list<uint16_t> payloads) {
    ByteWriter body;
    body.be32(uint32_t(payloads.size())).be32(0);
    // A packet's length counts its 12 header bytes: payloads of 20 and 30 give packets of 32 and
    // 42 bytes and a chunk of 18 + 74 = 92. The 2 in the last header byte marks a key packet.
    for (uint16_t payload : payloads) body.be16(0).be16(uint16_t(12 + payload)).be16(0).be32(0).u8(0).u8(2).zeros(payload);
    return chunk("DATA", body.bytes);
}

std::vector<uint8_t> mediaProperties(const std::string& mime, const std::vector<uint8_t>& specific) {
    ByteWriter w;
    w.zeros(30);
    lengthText(w, "stream");
    lengthText(w, mime);
    // The stream's values are expected from this block: a VIDO record for video, a whole RealAudio
    // header for audio.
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
    // The expected end is 8 + 0x30 + 1000 = 1056. Only 80 bytes are built here, so the end has to
    // come from the two size fields and not from the amount of data.
    w.u8(0x2E).u8(0x72).u8(0x61).u8(0xFD).be16(3).be16(0x30).zeros(10).be32(1000);
    lengthText(w, "Title");
    // The explicit length keeps the zero byte and the letters after it in the string. The author
    // is expected to stop at the zero, as "Au".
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
    // The end is the stored size plus 40, so 5000 gives 5040, far past the 83 bytes built.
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
    // With only the end asked for, the texts are not needed, so the same cut header passes.
    EXPECT_EQ(Parsed<RAParser>(cut, Parser::pfEndOffset).result, Parser::prEndFound);
}

TEST(RMParser, VideoAndAudioStreamsRatesTextsAndIndex) {
    ByteWriter prop;
    // The bit rate is at offset 4 of the body and the duration, in milliseconds, at offset 20:
    // 61500 is expected as 61.5 seconds.
    prop.zeros(4).be32(80000).zeros(12).be32(61500).zeros(14);
    ByteWriter cont;
    cont.be16(4).text("Abcd").be16(2).text("Au").be16(0).be16(0);
    ByteWriter video;
    // The leading length counts itself: 4 + 4 + 4 + 3 * 2 + 16 = 34.
    video.be32(34).text("VIDO").text("RV10").be16(320).be16(240).be16(12).zeros(16);
    ByteWriter index;
    index.be32(3).be16(0).be32(0);  // three records, no next index
    ByteWriter w;
    w.raw(fileHeader(6)).raw(chunk("PROP", prop.bytes)).raw(chunk("CONT", cont.bytes))
        .raw(mediaProperties("video/x-pn-realvideo", video.bytes))
        .raw(mediaProperties("audio/x-pn-realaudio", realAudio4(22050, 2, 0))).raw(dataChunk({38}));
    const size_t indexAt = w.size();
    // The size covers only the 20 header bytes, and the 3 * 14 = 42 bytes of records come on top.
    // The expected end, 62 past the chunk's start, therefore needs the record count.
    w.text("INDX").be32(20).be16(0).raw(index.bytes).zeros(42);
    Parsed<RMParser> parsed(w.bytes, Parser::pfAll);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getEndOffset(), indexAt + 62);
    const auto info = analyzed<FileTypeRM>(w.bytes);
    // The video stream makes this ftRMV; the file without one in WalkLimits is expected as ftRMA.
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
    // The size claims 600 MB but the count says two packets, and the end must follow the packets:
    // 18 + 112 + 60 = 190.
    claiming.text("DATA").be32(600u << 20).be16(0).be32(2).be32(0);
    claiming.be16(0).be16(112).be16(0).be32(0).u8(0).u8(2).zeros(100);
    // A version-1 packet, whose header is one byte longer than version 0's: 13 + 47 = 60.
    claiming.be16(1).be16(60).be16(0).be32(0).be16(0).u8(0).zeros(47);
    const size_t claimingPackets = claiming.size();
    claiming.zeros(200);  // then other data: no packet header
    // Turns the next version field into 0x4700. Left at zero, these bytes would read as a
    // version-0 header with length 0.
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
    // Of the 20 empty DATA chunks, 18 bytes each, 5 + 10 = 15 are walked. The end is thus 18 + 270
    // = 288, although the data goes on to 378.
    EXPECT_EQ(Parsed<RMParser>(many.bytes, Parser::pfAll).parser.getEndOffset(), 18u + 15 * 18);

    // A chunk of size 0 ends the walk there, whatever count the header gives.
    ByteWriter zero;
    // A walk that advanced by a size of 0 would stay in place and, with this count, repeat some
    // four billion times; the time limit below would catch that. The count plus 10 also no longer
    // fits 32 bits.
    zero.raw(fileHeader(0xFFFFFFFF)).raw(dataChunk({})).text("DATA").be32(0).be16(0).zeros(20);
    const auto started = std::chrono::steady_clock::now();
    Parsed<RMParser> parsed(zero.bytes, Parser::pfAll);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getEndOffset(), 18u + 18);
    EXPECT_EQ(parsed.parser.getFileType(), ftRMA);

    // A chunk body cut short fails the parse.
    ByteWriter cut;
    // The size asks for 40 body bytes behind the 10-byte chunk header, and only 10 are there.
    cut.raw(fileHeader(1)).text("PROP").be32(50).be16(0).zeros(10);
    EXPECT_EQ(Parsed<RMParser>(cut.bytes, Parser::pfAll).result, Parser::prNotThisFormat);
}

namespace {

// Reads without a range check, so at + 3 must lie inside the vector. The casts come before the
// shifts because a byte promoted to int can overflow when shifted by 24.
uint32_t be32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint16_t be16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }
void putBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
void putBe16(std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); }

// The tests reach PROP's fields by offset from here: the packet count at 26, the index offset at
// 38, the data offset at 42 and the two-byte stream count at 46.
constexpr size_t propAt = 18;  // ffmpeg writes PROP first

// at is the packet's offset in the whole file, which is also what an index record stores.
struct RealPacket {
    size_t at;
    uint16_t stream;
    uint32_t time;
    bool key;
};

// Where a RealMedia file's DATA chunk and its packets lie.
struct RealLayout {
    size_t data = 0;
    std::vector<RealPacket> packets;
    // One past the last packet. In the files ffmpeg makes here, the 8 closing zeros start at this
    // offset.
    size_t packetsEnd = 0;
};

// Reads the file without RMParser, which gives the tests a second opinion to compare with. It
// takes the input as well formed: a DATA chunk must exist, chunk sizes must be right, packets must
// have version-0 headers and DATA must give their count. A file whose count was not filled in
// cannot be laid out this way.
RealLayout layoutOf(const std::vector<uint8_t>& bytes) {
    RealLayout layout;
    // Past the 18-byte file header. From there each chunk's size, which includes its header, leads
    // to the next chunk.
    size_t at = 18;
    while (std::string(bytes.begin() + at, bytes.begin() + at + 4) != "DATA") at += be32At(bytes, at + 4);
    layout.data = at;
    at += 18;
    for (uint32_t i = 0; i < be32At(bytes, layout.data + 10); ++i) {
        // Within a packet the length is at 2, the stream at 4, the time at 6 and the flags at 11,
        // where the bit of value 2 marks a key packet.
        layout.packets.push_back({at, be16At(bytes, at + 4), be32At(bytes, at + 6), (bytes[at + 11] & 2) != 0});
        at += be16At(bytes, at + 2);
    }
    layout.packetsEnd = at;
    return layout;
}

struct RealWalk {
    bool proven;
    uint64_t end;
};

RealWalk walkRealMedia(const std::vector<uint8_t>& bytes) {
    Parsed<RMParser> parsed(bytes, Parser::pfEndOffset);
    // An EXPECT, since gtest's ASSERT macros need a function returning void. A failure is recorded
    // and the walk is still returned.
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    return {parsed.parser.endProven(), parsed.parser.getEndOffset()};
}

// Adds what may lie behind a file on a medium: 'n' adds nothing, 'r' 8192 random bytes, 'z' 8192
// zeros. The seed is the input's length, so a failing case sees the same bytes on the next run.
std::vector<uint8_t> followed(std::vector<uint8_t> bytes, char follower) {
    std::mt19937 random(uint32_t(bytes.size()));
    for (int i = 0; follower != 'n' && i < 8192; ++i) bytes.push_back(follower == 'r' ? uint8_t(random()) : 0);
    return bytes;
}

// RealMedia files ffmpeg makes here (its packets closed by 8 zero bytes, no
// index), once per run: name, path.
const std::vector<std::pair<std::string, std::string>>& madeRealMedia() {
    // A static local filled by a lambda called on the spot: ffmpeg runs on the first call only,
    // and without it the list stays empty.
    static const auto made = [] {
        std::vector<std::pair<std::string, std::string>> list;
        if (!haveTool("ffmpeg")) return list;
        const std::string video = "-f lavfi -i testsrc=size=160x128:rate=10 ", audio = "-f lavfi -i sine=duration=9 ";
        // Rows are used by index. The suite's range of 5 matches these recipes, and the tests that
        // patch fields take row 1, which has two streams and, through -g 10, several key frames.
        // Adding, removing or reordering recipes affects both.
        const std::pair<const char*, std::string> recipes[] = {
            {"rv10 and ac3, 2 s", video + audio + "-t 2 -c:v rv10 -c:a ac3"},
            {"rv20 and ac3, 9 s", video + audio + "-t 9 -c:v rv20 -g 10 -c:a ac3"},
            {"rv20 alone, 1 s", video + "-t 1 -c:v rv20"},
            {"ac3 alone, 4 s", audio + "-t 4 -c:a ac3"},
            {"rv10 and real_144, 3 s", video + audio + "-t 3 -c:v rv10 -c:a real_144 -ar 8000 -ac 1"},
        };
        for (const auto& [name, arguments] : recipes) {
            const std::string path = Fixtures::get().folder() / ("made" + std::to_string(list.size()) + ".rm");
            // A recipe ffmpeg cannot make is left out and the rows behind it move up. Its file
            // name is then used again, which -y allows.
            if (std::system(("ffmpeg -nostdin -v error -y " + arguments + " " + quoted(path) + " >/dev/null 2>&1").c_str()) == 0)
                list.emplace_back(name, path);
        }
        return list;
    }();
    return made;
}

std::vector<uint8_t> madeBytes(size_t row) {
    // An empty vector stands for a row that was not made; callers assert on it before they use any
    // offset.
    return row < madeRealMedia().size() ? readFile(madeRealMedia()[row].second) : std::vector<uint8_t>{};
}

// The file with its 8 closing zeros dropped, its DATA chunk sized to its
// packets and an index chunk per stream after them (as RealNetworks' tools
// lay them out), each record pointing at a key packet and numbering it in
// the file or within its stream.
std::vector<uint8_t> indexed(const std::vector<uint8_t>& made, bool numberedInStream, bool sizedWithRecords = true) {
    const RealLayout layout = layoutOf(made);
    std::vector<uint8_t> bytes(made.begin(), made.begin() + layout.packetsEnd);
    putBe32(bytes, layout.data + 4, uint32_t(layout.packetsEnd - layout.data));
    // Taken before anything is appended, so it is the place where the first INDX chunk will start.
    putBe32(bytes, propAt + 38, uint32_t(bytes.size()));
    std::map<uint16_t, std::vector<std::array<uint32_t, 3>>> records;  // time, offset, number
    std::map<uint16_t, uint32_t> inStream;
    for (size_t i = 0; i < layout.packets.size(); ++i) {
        const RealPacket& p = layout.packets[i];
        // The number is read before the count goes up, so both numberings start at 0. inStream
        // counts the other packets too, so a key packet behind nine others of its stream gets
        // number 9.
        if (p.key) records[p.stream].push_back({p.time, uint32_t(p.at), numberedInStream ? inStream[p.stream] : uint32_t(i)});
        ++inStream[p.stream];
    }
    for (auto stream = records.begin(); stream != records.end(); ++stream) {
        // 20 header bytes plus 14 for each record: 2 of version, then 4 each for time, offset and
        // number.
        const uint32_t size = uint32_t(20 + 14 * stream->second.size());
        ByteWriter w;
        // The next offset uses the real length even when the size field leaves the records out, so
        // the chain holds in both variants. The last chunk stores 0 for no next.
        w.text("INDX").be32(sizedWithRecords ? size : 20).be16(0).be32(uint32_t(stream->second.size()))
            .be16(stream->first).be32(std::next(stream) == records.end() ? 0 : uint32_t(bytes.size() + size));
        for (const auto& r : stream->second) w.be16(0).be32(r[0]).be32(r[1]).be32(r[2]);
        bytes.insert(bytes.end(), w.bytes.begin(), w.bytes.end());
    }
    return bytes;
}

class RMParserMade : public ::testing::TestWithParam<size_t> {
protected:
    // A skip or a fatal failure here keeps the test body from running, so the bodies can use the
    // bytes without checking them.
    void SetUp() override {
        if (!haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        bytes = madeBytes(GetParam());
        // With ffmpeg present, a row without a file is a failure and not a skip. The assert also
        // protects the name lookup below, which would otherwise index past the list.
        ASSERT_FALSE(bytes.empty()) << "ffmpeg made no file " << GetParam();
        name = madeRealMedia()[GetParam()].first;
    }
    std::vector<uint8_t> bytes;
    std::string name;
};

}  // namespace

// ffmpeg's files: their packets as many as DATA and PROP record, closed by
// its zeros 18 bytes short of DATA's recorded end. Whole, and no longer when
// other bytes follow; ffprobe reads as many packets.
TEST_P(RMParserMade, IntactFileIsProvenAndEndsWithItsOwnBytes) {
    SCOPED_TRACE(name);
    for (const char follower : {'n', 'r', 'z'}) {
        const RealWalk walk = walkRealMedia(followed(bytes, follower));
        EXPECT_TRUE(walk.proven) << follower;
        EXPECT_EQ(walk.end, bytes.size()) << follower;
    }
    const RealLayout layout = layoutOf(bytes);
    EXPECT_EQ(layout.packetsEnd + 8, bytes.size());
    if (haveTool("ffprobe")) {
        // ffprobe prints one count per stream, each on its own line. Their sum must match both the
        // packets layoutOf found and the count in PROP.
        std::istringstream counts(runTool("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " +
                                          quoted(madeRealMedia()[GetParam()].second)));
        size_t packets = 0;
        for (std::string line; std::getline(counts, line);) packets += std::stoul(line);
        EXPECT_EQ(packets, layout.packets.size());
        EXPECT_EQ(packets, be32At(bytes, propAt + 26));
    }
}

// Cut inside its packets, in its last 16 KiB, in its last packet or its
// closing zeros, then the medium's end, random bytes or zeros: never proven,
// every byte before the cut kept. (Zeros after a cut in the closing zeros
// give the file back byte for byte.)
TEST_P(RMParserMade, CutFileIsNeverProvenAndKeepsItsBytes) {
    SCOPED_TRACE(name);
    const size_t size = bytes.size();
    const size_t lastPacket = layoutOf(bytes).packets.back().at;
    // lastPacket + 14 leaves the 12-byte header and two payload bytes, size - 9 takes one byte off
    // the last packet, size - 8 drops just the closing zeros, and size - 4 and size - 1 drop part
    // of them. Files of up to 20000 bytes are cut at three quarters, since subtracting 16384 could
    // leave almost nothing or wrap below zero.
    for (const size_t cut : {size / 3, size / 2, size > 20000 ? size - 16384 : size * 3 / 4, lastPacket + 14,
                             size - 20, size - 9, size - 8, size - 4, size - 1}) {
        for (const char follower : {'n', 'r', 'z'}) {
            SCOPED_TRACE("cut " + std::to_string(size - cut) + " bytes short, then " + follower);
            const std::vector<uint8_t> medium = followed({bytes.begin(), bytes.begin() + cut}, follower);
            const RealWalk walk = walkRealMedia(medium);
            // Compares contents rather than cut and follower, so the exception covers exactly the
            // media that hold the whole file again. For those only the end is checked.
            if (medium.size() >= size && std::equal(bytes.begin(), bytes.end(), medium.begin())) {
                EXPECT_EQ(walk.end, size);
                continue;
            }
            EXPECT_FALSE(walk.proven) << "end " << walk.end;
            // The end may run on into the follower, but it may not fall before the cut.
            EXPECT_GE(walk.end, cut);
        }
    }
}

// The range is fixed and not taken from what ffmpeg made, so a missing tool shows up as skipped
// tests.
INSTANTIATE_TEST_SUITE_P(Made, RMParserMade, ::testing::Range(size_t(0), size_t(5)));

// Where a field the proof rests on is left out, disagrees, or the packets
// break an order: the file keeps its end, unproven.
TEST(RMParser, FfmpegFileWithAFieldMissingOrDisagreeingIsNotProven) {
    if (!haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::vector<uint8_t> made = madeBytes(1);
    ASSERT_FALSE(made.empty());
    const RealLayout layout = layoutOf(made);
    const RealPacket& last = layout.packets.back();
    // Each row works on its own copy and uses offsets from the unchanged layout. In the row that
    // takes 10 off DATA's size, the recorded end was 18 past the last packet; it becomes 8 past,
    // right behind the closing zeros.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        bool proven;
    } cases[] = {
        {"as made", [](std::vector<uint8_t>&) {}, true},
        {"PROP counting no packets", [](std::vector<uint8_t>& b) { putBe32(b, propAt + 26, 0); }, false},
        {"PROP counting one more", [](std::vector<uint8_t>& b) { putBe32(b, propAt + 26, be32At(b, propAt + 26) + 1); }, false},
        {"DATA counting one less", [&](std::vector<uint8_t>& b) { putBe32(b, layout.data + 10, be32At(b, layout.data + 10) - 1); }, false},
        {"DATA naming a next", [&](std::vector<uint8_t>& b) { putBe32(b, layout.data + 14, uint32_t(b.size())); }, false},
        {"DATA sized to its closing zeros", [&](std::vector<uint8_t>& b) { putBe32(b, layout.data + 4, be32At(b, layout.data + 4) - 10); }, false},
        {"PROP's data offset elsewhere", [](std::vector<uint8_t>& b) { putBe32(b, propAt + 42, be32At(b, propAt + 42) + 1); }, false},
        {"PROP naming three streams", [](std::vector<uint8_t>& b) { putBe16(b, propAt + 46, 3); }, false},
        {"PROP naming an index", [](std::vector<uint8_t>& b) { putBe32(b, propAt + 38, uint32_t(b.size())); }, false},
        {"the header counting one chunk", [](std::vector<uint8_t>& b) { putBe32(b, 14, 1); }, false},
        {"the last packet's time going back", [&](std::vector<uint8_t>& b) { putBe32(b, last.at + 6, 0); }, false},
        {"the last packet's last byte zero", [&](std::vector<uint8_t>& b) { b[layout.packetsEnd - 1] = 0; }, false},
        {"a packet of a stream no MDPR names", [&](std::vector<uint8_t>& b) { putBe16(b, last.at + 4, 9); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = made;
        c.change(bytes);
        // Random bytes follow in each row, so a proven end cannot come from merely reaching the
        // end of the data.
        const RealWalk walk = walkRealMedia(followed(bytes, 'r'));
        EXPECT_EQ(walk.proven, c.proven);
        // The exact end is compared for the unchanged row only; the others are judged by the
        // proof.
        if (c.proven) EXPECT_EQ(walk.end, made.size());
    }
}

// An index after the packets, as PROP names it: whole with its last INDX
// chunk, every record checked against the packet it points at; a chain that
// breaks, a record that misses, or no index where the packets merely fill
// their chunk prove nothing.
TEST(RMParser, IndexedFileIsProvenByItsIndexChain) {
    if (!haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::vector<uint8_t> made = madeBytes(1);
    ASSERT_FALSE(made.empty());
    const std::vector<uint8_t> intact = indexed(made, false);
    const RealLayout layout = layoutOf(intact);
    // Found through the first chunk's size, which works only where that size counts the records,
    // as it does in intact. Rows that patch by these offsets must therefore start from intact.
    const size_t firstIndex = layout.packetsEnd, secondIndex = firstIndex + be32At(intact, firstIndex + 4);
    // Cuts behind the last packet and clears PROP's index offset. DATA's size then matches its
    // packets exactly, which alone must not count as proof.
    const auto noIndex = [&](std::vector<uint8_t>& b) {
        b.resize(firstIndex);
        putBe32(b, propAt + 38, 0);
    };
    // Within an INDX chunk the stream is at 14, the next offset at 16 and the first record at 20,
    // with the packet offset 6 bytes into the record. Counted back from the end of the file, the
    // last record's time is at 12 and its number at 4.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::function<void(std::vector<uint8_t>&)> change;
        bool proven;
    } cases[] = {
        {"packets numbered in the file", intact, [](std::vector<uint8_t>&) {}, true},
        {"packets numbered within their stream", indexed(made, true), [](std::vector<uint8_t>&) {}, true},
        {"records left out of the chunks' sizes", indexed(made, false, false), [](std::vector<uint8_t>&) {}, true},
        {"no index, the packets filling DATA", intact, noIndex, false},
        {"the last INDX naming a next", intact, [&](std::vector<uint8_t>& b) { putBe32(b, secondIndex + 16, uint32_t(b.size())); }, false},
        {"the first INDX naming no next", intact, [&](std::vector<uint8_t>& b) { putBe32(b, firstIndex + 16, 0); }, false},
        {"PROP naming another place", intact, [&](std::vector<uint8_t>& b) { putBe32(b, propAt + 38, uint32_t(secondIndex)); }, false},
        {"a record a byte past its packet", intact, [&](std::vector<uint8_t>& b) { putBe32(b, secondIndex + 20 + 6, be32At(b, secondIndex + 26) + 1); }, false},
        {"a record's number one more", intact, [&](std::vector<uint8_t>& b) { putBe32(b, b.size() - 4, be32At(b, b.size() - 4) + 1); }, false},
        {"a record's time one more", intact, [&](std::vector<uint8_t>& b) { putBe32(b, b.size() - 12, be32At(b, b.size() - 12) + 1); }, false},
        {"an INDX of a stream no MDPR names", intact, [&](std::vector<uint8_t>& b) { putBe16(b, secondIndex + 14, 9); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes;
        c.change(bytes);
        for (const char follower : {'n', 'r', 'z'}) {
            const RealWalk walk = walkRealMedia(followed(bytes, follower));
            EXPECT_EQ(walk.proven, c.proven) << follower;
            // The end has to be right in the unproven rows too, and the follower must not lengthen
            // it.
            EXPECT_EQ(walk.end, bytes.size()) << follower;
        }
    }
    // Cut in its last packet, at the index, in an INDX header or record.
    for (const size_t cut : {firstIndex - 5, firstIndex, firstIndex + 10, secondIndex - 3, secondIndex + 20,
                             intact.size() - 20, intact.size() - 3, intact.size() - 1}) {
        for (const char follower : {'n', 'r', 'z'}) {
            SCOPED_TRACE("cut " + std::to_string(intact.size() - cut) + " bytes short, then " + follower);
            const std::vector<uint8_t> medium = followed({intact.begin(), intact.begin() + cut}, follower);
            // If the cut lost only zero bytes, the zero follower restores them. The file is then
            // whole, and there is nothing to refuse.
            if (medium.size() >= intact.size() && std::equal(intact.begin(), intact.end(), medium.begin())) continue;
            const RealWalk walk = walkRealMedia(medium);
            EXPECT_FALSE(walk.proven) << "end " << walk.end;
            EXPECT_GE(walk.end, cut);
        }
    }
}

// A file ffmpeg wrote to a pipe leaves DATA's size and count at its header:
// its packets are walked to their closing zeros, the end unproven.
TEST(RMParser, StreamedFileIsWalkedToItsLastPacketUnproven) {
    if (!haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string path = Fixtures::get().folder() / "streamed.rm";
    // -f rm is needed because the output name - has no extension to choose a format by. Neither
    // source has a length of its own, so -t 3 ends the recording.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x128:rate=10 -f lavfi -i sine -t 3 "
                           "-c:v rv20 -c:a ac3 -f rm - > " + quoted(path)).c_str()),
              0);
    const std::vector<uint8_t> bytes = readFile(path);
    ASSERT_GT(bytes.size(), 10000u);
    for (const char follower : {'n', 'r', 'z'}) {
        const RealWalk walk = walkRealMedia(followed(bytes, follower));
        EXPECT_FALSE(walk.proven) << follower;
        EXPECT_EQ(walk.end, bytes.size()) << follower;
    }
}

namespace {

struct FLVBuilder {
    ByteWriter out;
    // A 9-byte file header, then the size of the tag before the first, which is 0. The first tag
    // therefore starts at byte 13.
    FLVBuilder() { out.text("FLV").u8(1).u8(5).be32(9).be32(0); }
    FLVBuilder& tag(uint8_t flags, const std::vector<uint8_t>& data) {
        // An 11-byte header (type, 24-bit size, 4 bytes of time, 24-bit stream id), the data, then
        // the length of both again: 3 bytes of data store 14.
        out.u8(flags).be24(uint32_t(data.size())).be32(0).be24(0).raw(data).be32(uint32_t(11 + data.size()));
        return *this;
    }
};

// Writes script data entry by entry: a two-byte name length, the name, a type byte and the value.
// The methods return the object, so entries can be chained, and an array opened by array stays
// open until its end call.
struct AMF {
    ByteWriter out;
    AMF& name(const std::string& n) { out.be16(uint32_t(n.size())).text(n); return *this; }
    AMF& number(const std::string& n, double v) {
        uint64_t bits;
        // The double's bits are copied into an integer and written high byte first, so the output
        // does not depend on the machine's byte order.
        std::memcpy(&bits, &v, 8);
        name(n).out.u8(0).be64(bits);
        return *this;
    }
    AMF& boolean(const std::string& n, bool v) { name(n).out.u8(1).u8(v); return *this; }
    AMF& string(const std::string& n, const std::string& v) { name(n).out.u8(2); name(v); return *this; }
    // The count stays 0 whatever follows, so a reader has to go by the end mark.
    AMF& array(const std::string& n) { name(n).out.u8(8).be32(0); return *this; }
    // An empty name followed by type 9 closes the innermost open array.
    AMF& end() { out.u8(0).u8(0).u8(9); return *this; }
};

std::vector<uint8_t> onMetaData(const std::function<void(AMF&)>& entries) {
    AMF amf;
    // The script begins with a string, type 2, that names it. array writes a name without a type
    // in front, so the 2 is written here first; the same call then opens the array that holds the
    // entries.
    amf.out.u8(2);
    amf.array("onMetaData");
    entries(amf);
    amf.end();
    return amf.out.bytes;
}

std::vector<uint8_t> withVideo(const std::vector<uint8_t>& script) {
    FLVBuilder b;
    // The video tag makes this two tags; a single tag would give prNoEndMark even with a sound
    // script, as the next test shows.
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
    // From 0x2F: bits 2 and 3 hold 3, expected as 44000, and the lowest bit stands for two
    // channels.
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
    // The last byte of the first tag's stream id, which must be 0.
    stream[13 + 10] = 1;
    EXPECT_EQ(Parsed<FLVParser>(stream, Parser::pfAll).result, Parser::prNotThisFormat);
    std::vector<uint8_t> previous = one.out.bytes;
    // The last byte of the size field in front of the first tag, where no earlier tag exists and 0
    // is required.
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
    // Data rates are stored in kbit/s and expected in bit/s, so 500 becomes 500000.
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
    // Values pass through text with six significant digits: 1234567.8 turns into 1.23457e+06, so
    // 1234570. 4294967295 turns into 4.29497e+09, and 4294970000 no longer fits 32 bits, so it is
    // dropped although the number itself would fit. 0.9 gives width 0 but rate 900, since the
    // factor of 1000 applies before the fraction is cut.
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
    // width comes before the object and is sound by itself, yet 0 is expected: one refused entry
    // also drops those already read.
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
        // Only the values are lost; the tag walk still finds the end.
        EXPECT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.parser.getWidth(), 0u);
    }
    // Within the limit nested arrays are read.
    AMF nested;
    nested.out.u8(2);
    // width follows the inner array's end mark, so reading it shows that this mark closed the
    // inner array alone.
    nested.array("onMetaData").array("inner").number("x", 1).end().number("width", 320).end();
    EXPECT_EQ(Parsed<FLVParser>(withVideo(nested.out.bytes), Parser::pfAll).parser.getWidth(), 320u);
}

TEST(FLVParser, FilteredTagsAndLongScriptNames) {
    FLVBuilder filtered;
    // 0x20 in a tag's first byte marks it as filtered: 0x28 is audio, 0x20 | 18 a script. Their
    // data must not be read as plain values, so rate and width stay 0 although the script says
    // 640. The last tag is not filtered, and isEncrypted is still expected to be true.
    filtered.tag(0x28, {0x2E, 0}).tag(0x20 | 18, onMetaData([](AMF& a) { a.number("width", 640); })).tag(9, {0});
    Parsed<FLVParser> parsed(filtered.out.bytes, Parser::pfAll);
    EXPECT_TRUE(parsed.parser.isEncrypted());
    EXPECT_EQ(parsed.parser.getSampleRate(), 0u);
    EXPECT_EQ(parsed.parser.getWidth(), 0u);
    EXPECT_EQ(analyzed<FileTypeFLV>(filtered.out.bytes)->getElementText(fieEncrypted), "true");

    ByteWriter longName;
    // A script name of 1025 bytes changes the result of the whole parse to prNoEndMark, whereas a
    // refused value inside the map left it at prEndFound.
    longName.u8(2).be16(1025).zeros(1025);
    EXPECT_EQ(Parsed<FLVParser>(withVideo(longName.bytes), Parser::pfAll).result, Parser::prNoEndMark);
}
