#include "fileinf/RMParser.h"

#include <algorithm>
#include <cstring>

#include "ByteText.h"
#include "Bytes.h"
#include "framework/LogEntry.h"

namespace FileInf {

namespace {

constexpr uint32_t rmChunkHeaderSize = 10;
constexpr uint32_t indexHeaderSize = 20;
constexpr uint32_t indexRecordSize = 14;
constexpr uint32_t dataHeaderSize = 18;
constexpr uint32_t packetHeaderSize = 12;
constexpr uint32_t closingZeros = 8;
// A file naming more streams is walked, its end not proven.
constexpr size_t maxStreams = 64;
// A file with more key packets is walked, its index not checked.
constexpr size_t maxKeyPackets = 1 << 20;
constexpr uint8_t keyPacketFlag = 2;

}  // namespace

RMParser::RMParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

RMParser::~RMParser() = default;

void RMParser::reset() {
    m_channels = m_sampleRate = 0;
    m_title.clear();
    m_author.clear();
    m_copyright.clear();
    m_bitRate = 0;
    m_width = m_height = m_bitsPerPixel = 0;
    m_duration = 0;
    m_hasVideo = false;
    m_headerCount = 0;
    m_doubtful = false;
    m_propRead = false;
    m_propPackets = m_indexOffset = m_dataOffset = 0;
    m_propStreams = 0;
    m_streams.clear();
    m_lastTimes.clear();
    m_streamsOverflow = false;
    m_keyPackets.clear();
    m_streamPackets.clear();
    m_keyPacketsOverflow = false;
    m_dataChunks = 0;
    m_dataAt = m_packetsBegin = m_packetsEnd = 0;
    m_packets = 0;
    m_dataClosedAt = m_dataEndsFile = m_nextIndex = m_indexClosedAt = m_provenEnd = 0;
}

int RMParser::streamIndex(uint16_t number) const {
    for (size_t i = 0; i < m_streams.size(); ++i)
        if (m_streams[i] == number) return int(i);
    return -1;
}

bool RMParser::indexRecordsHold(uint64_t chunk, uint32_t records, uint16_t stream) {
    // Each record points at a packet of its own: never more than were walked.
    if (m_dataClosedAt == 0 || m_keyPacketsOverflow || streamIndex(stream) < 0 || records > m_packets) return false;
    uint64_t lastOffset = 0;
    uint32_t lastTime = 0;
    for (uint32_t i = 0; i < records; ++i) {
        const uint8_t* record =
            Utils::DataView::fetch(*this, indexRecordSize, chunk + indexHeaderSize + uint64_t(indexRecordSize) * i);
        if (!record || Bytes::be16(record) != 0) return false;
        const uint32_t time = Bytes::be32(record + 2);
        const uint64_t offset = Bytes::be32(record + 6);
        const uint32_t number = Bytes::be32(record + 10);
        if (offset < m_packetsBegin || offset + packetHeaderSize > m_packetsEnd) return false;
        const auto key = std::lower_bound(m_keyPackets.begin(), m_keyPackets.end(), offset,
                                          [](const KeyPacket& k, uint64_t at) { return k.offset < at; });
        // Writers number packets in the file or within the stream.
        if (key == m_keyPackets.end() || key->offset != offset ||
            (number != key->number && number != key->numberInStream))
            return false;
        if (i > 0 && (offset <= lastOffset || time < lastTime)) return false;
        const uint8_t* packet = Utils::DataView::fetch(*this, packetHeaderSize, offset);
        if (!packet || Bytes::be16(packet) > 1 || offset + Bytes::be16(packet + 2) > m_packetsEnd ||
            Bytes::be16(packet + 4) != stream || Bytes::be32(packet + 6) != time)
            return false;
        lastOffset = offset;
        lastTime = time;
    }
    return true;
}

int RMParser::doParse() {
    const uint8_t* file = Utils::DataView::fetchExact(*this, 18, 0);
    const uint32_t headerSize = Bytes::be32(file + 4);
    const uint64_t count = Bytes::be32(file + (headerSize == 16 ? 12 : 14));
    m_headerCount = count;
    uint64_t headersBeforeData = 0;
    uint64_t position = headerSize;
    for (uint64_t chunks = 0; chunks < count + 10; ++chunks) {
        const uint8_t* header = Utils::DataView::fetch(*this, rmChunkHeaderSize, position);
        if (!header) break;
        const std::string id(reinterpret_cast<const char*>(header), 4);
        const uint32_t size = Bytes::be32(header + 4);
        KX_LOG(Log::llDebug) << id << " at 0x" << std::hex << position << std::dec << " size " << size;
        // A chunk of size 0 would be met again at the same place.
        if (size == 0) break;
        if (m_dataChunks == 0 && id != "DATA") ++headersBeforeData;
        if (id == "PROP") {
            const uint8_t* p = Utils::DataView::fetchExact(*this, 50, position);
            m_bitRate = Bytes::be32(p + 14);
            m_duration = float(Bytes::be32(p + 30)) / 1000;
            if (m_propRead || size != 50 || Bytes::be16(p + 8) != 0) m_doubtful = true;
            m_propRead = true;
            m_propPackets = Bytes::be32(p + 26);
            m_indexOffset = Bytes::be32(p + 38);
            m_dataOffset = Bytes::be32(p + 42);
            m_propStreams = Bytes::be16(p + 46);
            m_nextIndex = m_indexOffset;
        } else if (id == "MDPR") {
            readMediaProperties(position);
        } else if (id == "CONT") {
            readContent(position);
        } else if (id == "INDX") {
            const uint8_t* p = Utils::DataView::fetch(*this, indexHeaderSize, position);
            if (!p) {
                // Cut in its header: kept to the header's end.
                position += indexHeaderSize;
                break;
            }
            const uint32_t records = Bytes::be32(p + 10);
            const uint16_t stream = Bytes::be16(p + 14);
            const uint32_t next = Bytes::be32(p + 16);
            const uint64_t chunkEnd = position + indexHeaderSize + uint64_t(indexRecordSize) * records;
            // Some writers leave the records out of the chunk's size.
            if (size == indexHeaderSize || size == chunkEnd - position) {
                // An index chunk off the chain is none PROP counts on.
                if (position != m_nextIndex) m_doubtful = true;
                if (position == m_nextIndex) {
                    // The chain goes on only as PROP and each chunk name it.
                    m_nextIndex = 0;
                    if (indexRecordsHold(position, records, stream)) {
                        if (next == 0) m_indexClosedAt = chunkEnd;
                        else if (next == chunkEnd) m_nextIndex = next;
                    }
                }
                position = next != 0 && next > position ? next : chunkEnd;
                continue;
            }
            m_nextIndex = 0;
        } else if (id == "DATA") {
            if (m_dataChunks++ == 0) m_dataAt = position;
            // The packets must fill the chunk; where they stop making sense
            // the file was cut or damaged, and it ends with its last packet.
            const uint64_t end = dataEnd(position, size);
            if (end != position + size) {
                position = end;
                break;
            }
        } else if (id != "RMMD") {
            break;
        }
        position += size;
    }
    m_endOffset = position;
    m_fileType = m_hasVideo ? ftRMV : ftRMA;
    proveEnd(headersBeforeData);
    return prEndFound;
}

void RMParser::proveEnd(uint64_t headersBeforeData) {
    m_provenEnd = 0;
    if (m_doubtful || !m_propRead || m_dataChunks != 1 || m_dataClosedAt == 0) return;
    // Fields a writer may leave at 0; where given they must agree.
    if (m_dataOffset != 0 && m_dataOffset != m_dataAt) return;
    if (m_propStreams != 0 && m_propStreams != m_streams.size()) return;
    if (m_propPackets != 0 && m_propPackets != m_packets) return;
    // Writers differ on whether the count takes in the file header, DATA
    // and INDX; under any reading it covers the chunks before DATA.
    if (m_headerCount < headersBeforeData) return;
    m_provenEnd = m_indexOffset == 0 ? m_dataEndsFile : m_indexClosedAt;
}

uint64_t RMParser::dataEnd(uint64_t chunk, uint32_t size) {
    if (size < dataHeaderSize) return chunk;
    const uint8_t* header = Utils::DataView::fetch(*this, dataHeaderSize, chunk);
    const uint32_t declared = header ? Bytes::be32(header + 10) : 0;
    const uint32_t nextData = header ? Bytes::be32(header + 14) : 0;
    // A writer that could not go back leaves the size and count of the
    // chunk's header alone: its packets are walked as far as they go.
    const bool sized = !(header && size == dataHeaderSize && declared == 0);
    const uint64_t end = sized ? chunk + size : getSize();
    const bool streamsKnown = !m_streams.empty() && !m_streamsOverflow;
    uint64_t position = chunk + dataHeaderSize;
    uint32_t walked = 0;
    bool ordered = true;
    while (position + packetHeaderSize <= end) {
        const uint8_t* packet = Utils::DataView::fetch(*this, packetHeaderSize, position);
        if (!packet) break;
        const uint16_t version = Bytes::be16(packet);
        const uint16_t length = Bytes::be16(packet + 2);
        if (version > 1 || length < packetHeaderSize + version || position + length > end) break;
        if (streamsKnown) {
            const int stream = streamIndex(Bytes::be16(packet + 4));
            if (stream < 0) break;
            const uint32_t time = Bytes::be32(packet + 6);
            if (time < m_lastTimes[stream]) ordered = false;
            m_lastTimes[stream] = time;
            // Version 1 headers hold the flags a byte later.
            const uint8_t* flags = version == 0 ? packet + 11 : Utils::DataView::fetch(*this, 1, position + 12);
            if (m_dataChunks == 1 && flags && (*flags & keyPacketFlag)) {
                if (m_keyPackets.size() < maxKeyPackets && position <= UINT32_MAX)
                    m_keyPackets.push_back({uint32_t(position), walked, m_streamPackets[stream]});
                else
                    m_keyPacketsOverflow = true;
            }
            ++m_streamPackets[stream];
        }
        position += length;
        ++walked;
    }
    const uint64_t packetsEnd = position;
    const uint8_t* lastByte = walked ? Utils::DataView::fetch(*this, 1, packetsEnd - 1) : nullptr;
    bool closed = false;
    if (position != end) {
        // Writers may close the packets with 8 zero bytes of their own; those
        // of them a cut left are kept.
        uint32_t zeros = 0;
        for (const uint8_t* b; zeros < closingZeros && (b = Utils::DataView::fetch(*this, 1, position + zeros)) && *b == 0;)
            ++zeros;
        closed = zeros == closingZeros;
        position = std::min(position + std::max(zeros, headerPrefix(position, end)), end);
    }
    if (m_dataChunks == 1) {
        m_packetsBegin = chunk + dataHeaderSize;
        m_packetsEnd = packetsEnd;
        m_packets = walked;
        const bool counted = sized && walked != 0 && walked == declared && nextData == 0 && ordered && streamsKnown;
        // ffmpeg's: the recorded size 18 bytes past the packets, which its
        // zeros close, and PROP counting them too.
        const bool writersForm = closed && packetsEnd + dataHeaderSize == chunk + size && m_propPackets == walked &&
                                 lastByte && *lastByte != 0;
        if (counted && packetsEnd == chunk + size) m_dataClosedAt = position;
        if (counted && writersForm) m_dataClosedAt = m_dataEndsFile = position;
    }
    return position;
}

uint32_t RMParser::headerPrefix(uint64_t at, uint64_t end) {
    if (m_streams.empty() || m_streamsOverflow || at >= end) return 0;
    const uint32_t length = uint32_t(std::min<uint64_t>(packetHeaderSize - 1, end - at));
    const uint8_t* b = Utils::DataView::fetch(*this, length, at);
    if (!b) return 0;
    // A version, a length, a stream, a time, then a group (or rule) and flags.
    if (b[0] != 0) return 0;
    if (length < 2 || b[1] > 1) return 1;
    const uint64_t room = end - at;
    if (length < 3 || uint64_t(b[2]) << 8 > room) return 2;
    if (length < 4 || Bytes::be16(b + 2) < packetHeaderSize + b[1] || Bytes::be16(b + 2) > room) return 3;
    if (length < 5) return 4;
    int stream = -1;
    bool highHeld = false;
    for (size_t i = 0; i < m_streams.size(); ++i) {
        if (m_streams[i] >> 8 != b[4]) continue;
        highHeld = true;
        if (length >= 6 && (m_streams[i] & 0xFF) == b[5]) stream = int(i);
    }
    if (!highHeld) return 4;
    if (stream < 0) return 5;
    // The time's bytes, as far as they go, not before the stream's last; a
    // group or rule byte after them may be any.
    const uint32_t last = m_lastTimes[size_t(stream)];
    for (uint32_t n = 6; n < std::min<uint32_t>(length, 10); ++n) {
        const uint8_t lastByte = uint8_t(last >> 8 * (9 - n));
        if (b[n] != lastByte) return b[n] < lastByte ? n : length;
    }
    return length;
}

void RMParser::readMediaProperties(uint64_t chunk) {
    const uint16_t number = Bytes::be16(Utils::DataView::fetchExact(*this, 2, chunk + rmChunkHeaderSize));
    // A stream named after the packets, twice or past the bound leaves the
    // end unproven; past the bound the packets' streams go unchecked.
    if (m_streams.size() >= maxStreams) m_streamsOverflow = true;
    if (m_dataChunks != 0 || streamIndex(number) >= 0 || m_streamsOverflow) {
        m_doubtful = true;
    } else {
        m_streams.push_back(number);
        m_lastTimes.push_back(0);
        m_streamPackets.push_back(0);
    }
    uint64_t position = chunk + 40;
    position += 1 + *Utils::DataView::fetchExact(*this, 1, position);  // stream name
    const uint8_t mimeLength = *Utils::DataView::fetchExact(*this, 1, position);
    ++position;
    std::string mime;
    if (mimeLength) mime.assign(reinterpret_cast<const char*>(Utils::DataView::fetchExact(*this, mimeLength, position)), mimeLength);
    position += mimeLength + 4;  // the mime type, the type-specific data's length
    if (mime.compare(0, 6, "video/") == 0) {
        m_hasVideo = true;
        const uint8_t* p = Utils::DataView::fetchExact(*this, 18, position);
        m_width = Bytes::be16(p + 12);
        m_height = Bytes::be16(p + 14);
        m_bitsPerPixel = Bytes::be16(p + 16);
    } else if (mime.compare(0, 6, "audio/") == 0) {
        const uint16_t version = Bytes::be16(Utils::DataView::fetchExact(*this, 2, position + 4));
        uint32_t rateAt = 0, channelsAt = 0;
        if (version == 4) rateAt = 48, channelsAt = 54;
        if (version == 5) rateAt = 54, channelsAt = 60;
        if (rateAt) {
            const uint8_t* p = Utils::DataView::fetchExact(*this, channelsAt + 2, position);
            m_sampleRate = std::max<uint32_t>(m_sampleRate, Bytes::be16(p + rateAt));
            m_channels = std::max<uint32_t>(m_channels, Bytes::be16(p + channelsAt));
        }
    }
}

void RMParser::readContent(uint64_t chunk) {
    uint64_t position = chunk + rmChunkHeaderSize;
    for (std::string* text : {&m_title, &m_author, &m_copyright}) {
        const uint16_t length = Bytes::be16(Utils::DataView::fetchExact(*this, 2, position));
        position += 2;
        text->clear();
        if (length) *text = textUpToZero(Utils::DataView::fetchExact(*this, length, position), length);
        position += length;
    }
}

}  // namespace FileInf
