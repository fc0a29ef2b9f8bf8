#include "fileinf/OGGParser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <set>

#include "Bytes.h"
#include "fileinf/FindPattern.h"
#include "fileinf/RangeRead.h"

namespace FileInf {

using Utils::DataView;

namespace {

// A page: "OggS", version, flags (5), granule position (6, 8 bytes LE),
// serial number (14), sequence number, checksum, segment count (26), then one
// lacing value per segment; a packet ends with a lacing value below 255.
constexpr uint32_t pageHeaderSize = 27;
constexpr uint8_t firstPage = 2;
constexpr uint8_t lastPage = 4;
constexpr uint64_t positionLimit = uint64_t(1) << 32;
constexpr uint64_t noGranule = ~uint64_t(0);
constexpr uint64_t noPage = ~uint64_t(0);

bool isPage(const uint8_t* header) { return std::memcmp(header, "OggS", 4) == 0; }

bool startsWith(const std::vector<uint8_t>& packet, const char* text, size_t length) {
    return packet.size() >= length && std::memcmp(packet.data(), text, length) == 0;
}

}  // namespace

OGGParser::OGGParser(DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

OGGParser::~OGGParser() = default;

void OGGParser::reset() {
    m_codec = Codec::None;
    m_audioSerial = 0;
    m_packet.clear();
    m_packetIndex = 0;
    m_lastGranule = 0;
    m_granuleSeen = false;
    m_preSkip = 0;
    m_channels = 0;
    m_sampleRate = 0;
    m_artist.clear();
    m_title.clear();
}

float OGGParser::getDuration() const {
    if (!m_granuleSeen || m_sampleRate == 0) return 0;
    // Opus counts granules at 48 kHz whatever rate the input had.
    if (m_codec == Codec::Opus)
        return m_lastGranule > m_preSkip ? float(double(m_lastGranule - m_preSkip) / 48000) : 0;
    return float(double(m_lastGranule) / m_sampleRate);
}

int OGGParser::doParse() {
    const uint8_t* first = DataView::fetchExact(*this, pageHeaderSize, 0);
    // A stream begins on a page that continues no packet.
    if (!isPage(first) || (first[5] & (firstPage | 1)) != firstPage) return prNotThisFormat;

    // Logical streams are told by their serial numbers: the walk ends with
    // the page that closes the last stream still open, so that a multiplexed
    // file (video and sound) keeps the other streams' final pages.
    std::set<uint32_t> open;
    uint64_t offset = 0;
    m_fileType = ftOGG;
    // Whole only with the last open stream's closing page and every page's
    // checksum right; pages that break off or run past the data end a cut
    // file, a page whose checksum fails a damaged one (walked on).
    bool ended = false;
    bool damaged = false;
    for (;;) {
        const uint8_t* header = DataView::fetch(*this, pageHeaderSize, offset);
        if (!header) {
            m_endOffset = std::min(offset, getSize());
            return prNoEndMark;
        }
        if (!isPage(header)) {
            // Bytes overwritten in place: the stream's pages may go on
            // behind them.
            const uint64_t resumed = open.empty() ? noPage : nextPage(offset, open);
            if (resumed == noPage) break;
            damaged = true;
            offset = resumed;
            continue;
        }
        const uint8_t flags = header[5];
        const uint32_t serial = Bytes::le32(header + 14);
        const uint64_t granule = uint64_t(Bytes::le32(header + 6)) | uint64_t(Bytes::le32(header + 10)) << 32;
        if (flags & firstPage) open.insert(serial);
        const bool closes = (flags & lastPage) != 0 && open.erase(serial) > 0;
        const uint32_t segments = header[26];
        uint64_t body = 0;
        if (segments) {
            const uint8_t* lacing = DataView::fetch(*this, segments, offset + pageHeaderSize);
            if (!lacing) {
                m_endOffset = getSize();
                return prNoEndMark;
            }
            for (uint32_t i = 0; i < segments; ++i) body += lacing[i];
            if (wantsMetadata()) {
                // The lacing values point into the view: keep them before
                // reading the body.
                const std::vector<uint8_t> kept(lacing, lacing + segments);
                if (m_codec == Codec::None && (flags & firstPage)) {
                    m_packet.clear();
                    m_packetIndex = 0;
                    readPacketData(offset + pageHeaderSize + segments, kept.data(), segments);
                    if (m_codec != Codec::None) m_audioSerial = serial;
                } else if (m_codec != Codec::None && serial == m_audioSerial && m_packetIndex < 2) {
                    readPacketData(offset + pageHeaderSize + segments, kept.data(), segments);
                }
            }
        }
        if (m_codec != Codec::None && serial == m_audioSerial && granule != noGranule) {
            m_lastGranule = granule;
            m_granuleSeen = true;
        }
        const uint64_t pageStart = offset;
        offset += pageHeaderSize + segments + body;
        if (!pageChecksumHolds(pageStart, offset - pageStart)) {
            // Cut by the data's end, or damaged in place.
            if (offset > getSize()) {
                m_endOffset = getSize();
                return prNoEndMark;
            }
            damaged = true;
        }
        if (closes && open.empty()) {
            ended = !damaged;
            break;
        }
        // Page offsets are 32-bit in the format's tools; stop rather than wrap.
        if (offset >= positionLimit) break;
    }
    m_endOffset = offset;
    return ended ? prEndFound : prNoEndMark;
}

uint64_t OGGParser::nextPage(uint64_t from, const std::set<uint32_t>& open) {
    static const uint8_t capture[4] = {'O', 'g', 'g', 'S'};
    const uint64_t end = std::min(getSize(), from + resumeWindow);
    for (uint64_t at = findForward(capture, 4, from + 1, end); at != Utils::patternNotFound;
         at = findForward(capture, 4, at + 1, end)) {
        const uint8_t* header = DataView::fetch(*this, pageHeaderSize, at);
        if (!header || open.count(Bytes::le32(header + 14)) == 0) continue;
        const uint32_t segments = header[26];
        uint64_t body = 0;
        if (segments) {
            const uint8_t* lacing = DataView::fetch(*this, segments, at + pageHeaderSize);
            if (!lacing) continue;
            for (uint32_t i = 0; i < segments; ++i) body += lacing[i];
        }
        if (pageChecksumHolds(at, pageHeaderSize + segments + body)) return at;
    }
    return noPage;
}

bool OGGParser::pageChecksumHolds(uint64_t at, uint64_t length) {
    // CRC-32 with polynomial 0x04C11DB7, not reflected, starting at 0, over
    // the page with its checksum field taken as zeros. Four bytes a step:
    // tables[k][i] is the CRC of byte i followed by k zero bytes.
    static const auto tables = [] {
        std::array<std::array<uint32_t, 256>, 4> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[0][i] = r;
        }
        for (size_t k = 1; k < 4; ++k)
            for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
        return t;
    }();
    const uint8_t* field = DataView::fetch(*this, 4, at + 22);
    if (!field) return false;
    const uint32_t recorded = Bytes::le32(field);
    uint32_t crc = 0;
    uint64_t done = 0;
    const auto byteStep = [&](uint8_t byte) { crc = (crc << 8) ^ tables[0][((crc >> 24) ^ byte) & 0xFF]; };
    const bool read = Utils::readRange(*this, at, length, [&](const uint8_t* bytes, size_t n) {
        size_t i = 0;
        // The header, its checksum field as zeros, byte by byte.
        for (; i < n && done < pageHeaderSize; ++i, ++done) byteStep(done >= 22 && done < 26 ? 0 : bytes[i]);
        for (; i + 4 <= n; i += 4, done += 4) {
            crc ^= uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 | uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
            crc = tables[3][crc >> 24] ^ tables[2][(crc >> 16) & 0xFF] ^ tables[1][(crc >> 8) & 0xFF] ^
                  tables[0][crc & 0xFF];
        }
        for (; i < n; ++i, ++done) byteStep(bytes[i]);
        return true;
    });
    return read && crc == recorded;
}

void OGGParser::readPacketData(uint64_t offset, const uint8_t* lacing, uint32_t segments) {
    for (uint32_t i = 0; i < segments && m_packetIndex < 2; ++i) {
        const uint32_t length = lacing[i];
        if (length && m_packet.size() < maxHeaderPacket) {
            const uint8_t* data = DataView::fetch(*this, length, offset);
            if (!data) return;
            m_packet.insert(m_packet.end(), data, data + std::min<size_t>(length, maxHeaderPacket - m_packet.size()));
        }
        offset += length;
        if (length == 255) continue;
        // A packet ended.
        if (m_packetIndex == 0)
            readIdentification(m_packet);
        else
            readComments(m_packet);
        if (m_codec == Codec::None) return;
        m_packet.clear();
        ++m_packetIndex;
    }
}

void OGGParser::readIdentification(const std::vector<uint8_t>& packet) {
    // Vorbis: 1, "vorbis", version (4), channels (1), rate (4 LE).
    // Opus: "OpusHead", version, channels, pre-skip (2 LE), input rate (4 LE).
    if (startsWith(packet, "\x01vorbis", 7) && packet.size() >= 16) {
        m_codec = Codec::Vorbis;
        m_channels = packet[11];
        m_sampleRate = Bytes::le32(packet.data() + 12);
    } else if (startsWith(packet, "OpusHead", 8) && packet.size() >= 16) {
        m_codec = Codec::Opus;
        m_channels = packet[9];
        m_preSkip = Bytes::le16(packet.data() + 10);
        // The stream decodes at 48 kHz; the header's rate is the input's.
        m_sampleRate = 48000;
    }
}

void OGGParser::readComments(const std::vector<uint8_t>& packet) {
    // The magic ("\x03vorbis" or "OpusTags"), the vendor text, the comment
    // count, then each comment as its length and "NAME=value" (the name in
    // any case). Every length is checked against the bytes kept.
    size_t at = 0;
    if (m_codec == Codec::Vorbis && startsWith(packet, "\x03vorbis", 7))
        at = 7;
    else if (m_codec == Codec::Opus && startsWith(packet, "OpusTags", 8))
        at = 8;
    else
        return;
    auto length = [&](uint32_t& value) {
        if (packet.size() - at < 4) return false;
        value = Bytes::le32(packet.data() + at);
        at += 4;
        return true;
    };
    uint32_t vendor = 0, count = 0;
    if (!length(vendor) || vendor > packet.size() - at) return;
    at += vendor;
    if (!length(count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        if (!length(size) || size > packet.size() - at) return;
        const std::string comment(reinterpret_cast<const char*>(packet.data() + at), size);
        at += size;
        const size_t equals = comment.find('=');
        if (equals == std::string::npos) continue;
        std::string name = comment.substr(0, equals);
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        const std::string value = comment.substr(equals + 1);
        if (name == "ARTIST" && m_artist.empty()) m_artist = value;
        if (name == "TITLE" && m_title.empty()) m_title = value;
    }
}

}  // namespace FileInf
