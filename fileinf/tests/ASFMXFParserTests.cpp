// The ASF and MXF walks and their handlers over small files built here.
#include <gtest/gtest.h>

#include <chrono>

#include "ASFGuids.h"
#include "FileTypeASF.h"
#include "FileTypeMXF.h"
#include "VideoTestSupport.h"
#include "fileinf/ASFParser.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/MXFParser.h"

using namespace FileInf;
using namespace VideoTest;

namespace {

std::vector<uint8_t> guidBytes(const ASFGuid& guid) { return std::vector<uint8_t>(guid.bytes, guid.bytes + 16); }

// An ASF object is a 16-byte GUID, a 64-bit size and the payload. The size counts its own 24-byte
// header, so 40 bytes of payload declare 64; a walk adds it to the object's start, not to the
// payload's.
std::vector<uint8_t> object(const ASFGuid& guid, const std::vector<uint8_t>& payload) {
    ByteWriter w;
    w.raw(guidBytes(guid)).le64(24 + payload.size()).raw(payload);
    return w.bytes;
}

// Wraps finished objects into the header object. The 30 bytes are the usual 24 plus a 4-byte
// object count and two reserved bytes, so the first inner object starts at offset 30 of the file.
std::vector<uint8_t> headerObject(const std::vector<std::vector<uint8_t>>& objects) {
    ByteWriter body;
    for (const auto& o : objects) body.raw(o);
    ByteWriter w;
    w.raw(guidBytes(ASFGuids::headerObject)).le64(30 + body.size()).le32(uint32_t(objects.size())).u8(1).u8(2).raw(body.bytes);
    return w.bytes;
}

std::vector<uint8_t> fileProperties(uint64_t created, uint64_t playDuration, uint32_t maxBitRate) {
    ByteWriter w;
    // Fields are found by position alone, so the order and the widths must stay. Creation date and
    // play duration are both in units of 100 ns; the fields no test needs are 0.
    w.zeros(16).le64(0).le64(created).le64(0).le64(playDuration).le64(0).le64(0).le32(2).le32(3200).le32(3200).le32(maxBitRate);
    return object(ASFGuids::filePropertiesObject, w.bytes);
}

// The stream number written here is what the bit rate records refer to, so the two must agree for
// a rate to reach its stream.
std::vector<uint8_t> streamProperties(const ASFGuid& type, uint32_t stream, const std::vector<uint8_t>& specific) {
    ByteWriter w;
    w.raw(guidBytes(type)).zeros(16).le64(0).le32(uint32_t(specific.size())).le32(0).le16(stream).le32(0).raw(specific);
    return object(ASFGuids::streamPropertiesObject, w.bytes);
}

std::vector<uint8_t> videoFormat(uint32_t width, uint32_t height, uint32_t bpp) {
    ByteWriter w;
    w.le32(width).le32(height).u8(0).le16(40);
    // A 40-byte bitmap header, whose size stands in the 16-bit field before it. The pixel
    // densities 2835 and 2836 differ on purpose of the check: a handler that swaps horizontal and
    // vertical fails.
    w.le32(40).le32(width).le32(height).le16(1).le16(bpp).le32(0).le32(0).le32(2835).le32(2836).le32(0).le32(0);
    return w.bytes;
}

// The rate is in bytes per second here, while the parser reports bits: 8000 becomes 64000.
std::vector<uint8_t> audioFormat(uint32_t channels, uint32_t bytesPerSecond) {
    ByteWriter w;
    w.le16(0x161).le16(channels).le32(44100).le32(bytesPerSecond).le16(1).le16(16).le16(0);
    return w.bytes;
}

// The payload has 26 bytes before its packets, so the whole object is 50 bytes longer than
// packetBytes: 550 for 500.
std::vector<uint8_t> dataObject(size_t packetBytes) {
    ByteWriter w;
    w.zeros(16).le64(1).u8(1).u8(1).zeros(packetBytes);
    return object(ASFGuids::fromText("75B22636-668E-11CF-A6D9-00AA0062CE6C"), w.bytes);
}

// Forty zero bytes behind the object header make 64 in all, which the walk must add to reach the
// end of the file.
std::vector<uint8_t> simpleIndex() {
    return object(ASFGuids::fromText("33000890-E5B1-11CF-89F4-00A0C90349CB"), std::vector<uint8_t>(40, 0));
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    ByteWriter w;
    for (const auto& part : parts) w.raw(part);
    return w.bytes;
}

// A video file: one video and one audio stream with their bit rates and a
// title.
std::vector<uint8_t> videoFile(uint64_t created, uint64_t playDuration) {
    ByteWriter rates;
    // Two records, each a stream number and its rate: 250000 for stream 1 and 64000 for stream 2.
    // Their sum of 314000 differs from the 320000 in the file properties, which shows where the
    // total bit rate is taken from.
    rates.le16(2).le16(1).le32(250000).le16(2).le32(64000);
    ByteWriter texts;
    // Five lengths in bytes come before the texts. The title's is 12: five letters and a
    // terminator at two bytes each. The other four texts are empty.
    texts.le16(12).le16(0).le16(0).le16(0).le16(0);
    for (char c : std::string("Title")) texts.le16(uint8_t(c));
    texts.le16(0);
    return headerObject({fileProperties(created, playDuration, 320000),
                         streamProperties(ASFGuids::videoMedia, 1, videoFormat(320, 240, 24)),
                         streamProperties(ASFGuids::audioMedia, 2, audioFormat(2, 16000)),
                         object(ASFGuids::streamBitratePropertiesObject, rates.bytes),
                         object(ASFGuids::contentDescriptionObject, texts.bytes)});
}

}  // namespace

TEST(ASFParser, VideoFileWithRatesTextsAndIndex) {
    const auto header = videoFile(0, 123456789);
    // The three top-level objects follow each other without gaps, so each end offset below is a
    // sum of object sizes.
    const auto bytes = concat({header, dataObject(500), simpleIndex()});
    Parsed<ASFParser> parsed(bytes, Parser::pfAll);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getFileType(), ftWMV);
    EXPECT_EQ(parsed.parser.getEndOffset(), bytes.size());
    // Without the end flag the walk stops after the object behind the header.
    EXPECT_EQ(Parsed<ASFParser>(bytes, Parser::pfMetadata).parser.getEndOffset(), header.size() + dataObject(500).size());

    auto view = viewOf(bytes);
    FileInfo info;
    ASSERT_TRUE(FileTypeASF(view.get(), bytes.size(), &info).analyze());
    // 123456789 units of 100 ns are 12.3456789 seconds, shown with one decimal.
    EXPECT_EQ(info.getElementText(fieDuration), "12.3");
    EXPECT_FALSE(info.isPresent(fieTimeStamp));  // creation date 0
    EXPECT_EQ(info.getVideoBitRate(), 250000u);
    EXPECT_EQ(info.getAudioBitRate(), 64000u);
    // The sum of the two stream rates, not the maximum of 320000 in the file properties.
    EXPECT_EQ(info.getBitRate(), 314000u);
    EXPECT_EQ(info.getVideoChannels(), 1u);
    EXPECT_EQ(info.getAudioChannels(), 2u);
    EXPECT_EQ(info.getElementText(fieResolution), "320x240");
    EXPECT_EQ(info.getBitsPerPixel(), 24u);
    EXPECT_EQ(info.getHorizontalPixelsPerMeter(), 2835u);
    EXPECT_EQ(info.getTitle(), "Title");
    EXPECT_EQ(info.getEstimatedFileSize(), bytes.size());
}

TEST(ASFParser, CreationDateAsLocalText) {
    // The stamp is given as local text, so the expected string holds only while UTC is the local
    // zone; this must stand before the analysis.
    const UtcTimeZone utc;
    // 2021-03-04 05:06:07 UTC in 100 ns units since 1601.
    const uint64_t created = (1614834367ull + 11644473600ull) * 10000000ull;
    const auto bytes = concat({videoFile(created, 0), dataObject(10)});
    auto view = viewOf(bytes);
    FileInfo info;
    ASSERT_TRUE(FileTypeASF(view.get(), bytes.size(), &info).analyze());
    EXPECT_EQ(info.getTimeStamp(), "2021/03/04 05:06:07");
    // A play duration of 0 counts as unknown and leaves the element out instead of showing zero
    // seconds.
    EXPECT_FALSE(info.isPresent(fieDuration));

    // A date before 1970 is no time stamp (rather than a wrapped one).
    const auto early = concat({videoFile(1000, 0), dataObject(10)});
    // 1000 units are a tenth of a millisecond after the start of 1601. Taking off the 11644473600
    // seconds up to 1970 would go below zero in unsigned arithmetic, so 0 is expected.
    EXPECT_EQ(Parsed<ASFParser>(early, Parser::pfAll).parser.getTimeStamp(), 0u);
}

TEST(ASFParser, AudioOnlyIsWMA) {
    const auto bytes = concat({headerObject({streamProperties(ASFGuids::audioMedia, 1, audioFormat(1, 8000))}), dataObject(10)});
    Parsed<ASFParser> parsed(bytes, Parser::pfAll);
    EXPECT_EQ(parsed.parser.getFileType(), ftWMA);
    // There is no bit rate object in this file, so the figure comes from the audio format: 8000
    // bytes * 8.
    EXPECT_EQ(parsed.parser.getAudioBitRate(), 64000u);
}

TEST(ASFParser, DamagedObjectsEndTheWalks) {
    const auto header = videoFile(0, 0);
    ByteWriter garbage;
    // The 24 zeros take the place of a whole object header: an unknown GUID with size 0. The text
    // behind it is never a valid object start.
    garbage.zeros(24).text("garbage garbage garbage");
    ByteWriter sizeZero;
    // A size of 0 is less than the object's own 24-byte header; a walk that added it would stay on
    // the same spot for ever.
    sizeZero.raw(guidBytes(ASFGuids::headerObject)).le64(0).zeros(40);
    ByteWriter wrapping;
    // The size is 2^64 - 9. For an object at offset 30 the sum wraps to 21, a position before the
    // object itself, so comparing the sum with the data's end is not enough to refuse it.
    wrapping.raw(guidBytes(ASFGuids::contentDescriptionObject)).le64(~uint64_t(0) - 8).zeros(40);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        uint64_t end;
    } cases[] = {
        {"garbage after the header", concat({header, garbage.bytes}), Parser::prNoEndMark, header.size()},
        {"object of size 0 in the header", concat({headerObject({sizeZero.bytes}), dataObject(10)}), Parser::prNoEndMark, 0},
        {"wrapping size in the header", concat({headerObject({wrapping.bytes})}), Parser::prNoEndMark, 0},
        {"object of size 0 after the data", concat({header, dataObject(10), sizeZero.bytes}), Parser::prEndFound,
         header.size() + dataObject(10).size()},
    };
    for (const auto& c : cases) {
        Parsed<ASFParser> parsed(c.bytes, Parser::pfAll);
        EXPECT_EQ(parsed.result, c.result) << c.name;
        // Damage inside the header object gives end 0, since not even the header is whole. Damage
        // behind it keeps what was intact: the header, or the header and the data object.
        EXPECT_EQ(parsed.parser.getEndOffset(), c.end) << c.name;
        auto view = viewOf(c.bytes);
        FileInfo info;
        // The handler still accepts these files even where the parser finds no end mark.
        EXPECT_TRUE(FileTypeASF(view.get(), c.bytes.size(), &info).analyze()) << c.name;
    }
    // Just the 16 GUID bytes, without the size that completes an object header, are not enough to
    // recognize the format.
    EXPECT_EQ(Parsed<ASFParser>(std::vector<uint8_t>(guidBytes(ASFGuids::headerObject)), Parser::pfAll).result,
              Parser::prNotThisFormat);
}

namespace {

// The keys differ only in byte 13. These tests use 0x02 for the header partition, 0x04 for the
// footer partition and 0x10 and 0x11 for other packets.
std::vector<uint8_t> mxfKey(uint8_t kind) {
    return {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, kind, 0x04, 0x00};
}

// A packet with a four-byte long-form length (as partition packs have).
std::vector<uint8_t> klv(uint8_t kind, const std::vector<uint8_t>& value) {
    ByteWriter w;
    // 0x83 announces three length bytes, so key and length take 16 + 4 = 20 bytes and a value may
    // have up to 2^24 - 1.
    w.raw(mxfKey(kind)).u8(0x83).be24(uint32_t(value.size())).raw(value);
    return w.bytes;
}

// A partition pack at offset `self` whose FooterPartition field holds `footer`.
std::vector<uint8_t> partition(uint8_t kind, uint32_t footer, uint32_t self = 0) {
    ByteWriter value;
    // The footer field follows 24 bytes of the value, so in a partition at offset 0 it covers
    // bytes 44 to 51. Its low half starts at 48, which is where the tests patch it. The whole
    // packet is 108 bytes long.
    value.be16(1).be16(3).be32(1).be64(self).be64(0).be64(footer).zeros(56);
    return klv(kind, value.bytes);
}

}  // namespace

TEST(MXFParser, CompleteFileEndsAfterItsLastPacket) {
    ByteWriter w;
    w.raw(partition(0x02, 0)).raw(klv(0x10, std::vector<uint8_t>(1000, 0)));
    // The footer's place is known only now, 108 + 1020 = 1128, after the header partition has been
    // written with 0 as its hint.
    const uint32_t footer = uint32_t(w.size());
    w.raw(partition(0x04, footer, footer)).raw(klv(0x11, std::vector<uint8_t>(30, 0)));
    // Fills in the low 32 bits of the header partition's footer field; the high half stays 0 from
    // the builder.
    w.patchBe32(48, footer);
    Parsed<MXFParser> parsed(w.bytes, Parser::pfEndOffset);
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getFileType(), ftMXF);
    // Nothing follows the last packet, so the end is the file's size: 1128 + 108 + 50 = 1286.
    EXPECT_EQ(parsed.parser.getEndOffset(), w.size());

    auto view = viewOf(w.bytes);
    FileInfo info;
    ASSERT_TRUE(FileTypeMXF(view.get(), w.size(), &info).analyze());
    EXPECT_EQ(info.getEstimatedFileSize(), w.size());
}

TEST(MXFParser, AFooterHintIsFollowedOnlyToAFooterPartitionNamingItself) {
    // Header partition, one packet, damaged bytes, a footer partition and
    // other data after it (another file whose packets would run on).
    ByteWriter w;
    w.raw(partition(0x02, 0)).raw(klv(0x10, std::vector<uint8_t>(100, 0)));
    const size_t intactEnd = w.size();
    // 9000 bytes that hold no key stop a packet-by-packet walk at 228. Only the hint can lead
    // across them.
    w.bytes.resize(w.size() + 9000, 0x55);
    const uint32_t footer = uint32_t(w.size());
    // The partition names its own offset, 9228, which is the proof that the hint was right; the
    // small packet after it must still be counted.
    w.raw(partition(0x04, footer, footer)).raw(klv(0x11, std::vector<uint8_t>(30, 0)));
    const size_t footerEnd = w.size();
    w.bytes.resize(w.size() + 20000, 0x55);
    // A well-formed packet that belongs to something else. Following a hint to it would add 100020
    // foreign bytes, so a valid key at the target is not enough.
    w.raw(klv(0x10, std::vector<uint8_t>(100000, 0)));
    struct Case {
        const char* what;
        uint32_t hint;
        size_t end;
    } const cases[] = {
        {"the footer partition", footer, footerEnd},
        {"no hint", 0, intactEnd},
        {"a flipped byte: into damaged data", footer + 0x100, intactEnd},
        {"a flipped byte: onto the other file's packet", uint32_t(footerEnd + 20000), intactEnd},
        {"far beyond the data", 0xFFFFFFF0, intactEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.patchBe32(48, c.hint);
        // Every refused hint falls back to the end of the intact packets, 228; only the true one
        // gives 9386.
        EXPECT_EQ(Parsed<MXFParser>(w.bytes, Parser::pfAll).parser.getEndOffset(), c.end);
    }
}

TEST(MXFParser, LengthForms) {
    ByteWriter shortForm;
    // A length byte below 0x80 is the length itself: 0x10 means 16 bytes of value, so the packet
    // is 16 + 1 + 16 = 33 bytes.
    shortForm.raw(partition(0x02, 0)).raw(mxfKey(0x10)).u8(0x10).zeros(0x10);
    const size_t afterShort = shortForm.size();
    shortForm.raw(mxfKey(0x11)).u8(0x00);
    // A packet of length 0 is valid and takes 17 bytes, its key and its length byte.
    EXPECT_EQ(Parsed<MXFParser>(shortForm.bytes, Parser::pfAll).parser.getEndOffset(), afterShort + 17);
    EXPECT_EQ(afterShort - partition(0x02, 0).size(), 33u);

    // Nine length bytes make 2^64, which does not fit into 64 bits and would be cut to 0. The
    // eight-byte length is 2^64 - 16: added to the value's start at 133 it wraps to 117, back
    // inside the packet.
    for (const auto& [lengthBytes, name] : {std::pair<std::vector<uint8_t>, const char*>{{0x89, 1, 0, 0, 0, 0, 0, 0, 0, 0}, "nine length bytes"},
                                            {{0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, "wrapping length"}}) {
        ByteWriter w;
        w.raw(partition(0x02, 0));
        const size_t at = w.size();
        w.raw(mxfKey(0x10)).raw(lengthBytes).zeros(64);
        // The walk ends in front of the bad packet, keeping the partition before it.
        EXPECT_EQ(Parsed<MXFParser>(w.bytes, Parser::pfAll).parser.getEndOffset(), at) << name;
    }
    // The builder's footer field ends at byte 52, so 51 bytes cannot hold it; being zeros, they
    // carry no key either.
    EXPECT_EQ(Parsed<MXFParser>(std::vector<uint8_t>(51, 0), Parser::pfAll).result, Parser::prNotThisFormat);
}
