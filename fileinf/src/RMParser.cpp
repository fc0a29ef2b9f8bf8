#include "fileinf/RMParser.h"

#include <algorithm>
#include <cstring>

#include "ByteText.h"
#include "Bytes.h"
#include "framework/LogEntry.h"

namespace FileInf {

namespace {

constexpr uint32_t rmChunkHeaderSize = 10;
constexpr uint32_t indexRecordSize = 14;
constexpr uint32_t dataHeaderSize = 18;
constexpr uint32_t packetHeaderSize = 12;

}  // namespace

RMParser::RMParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

RMParser::~RMParser() = default;

void RMParser::reset() {
    m_lastIndexEnd = 0;
    m_channels = m_sampleRate = 0;
    m_title.clear();
    m_author.clear();
    m_copyright.clear();
    m_bitRate = 0;
    m_width = m_height = m_bitsPerPixel = 0;
    m_duration = 0;
    m_hasVideo = false;
}

// Index records of version 0, each pointing at a packet before `limit`.
bool RMParser::indexRecordsHold(uint64_t at, uint32_t records, uint64_t limit) {
    for (uint32_t i = 0; i < records; ++i) {
        const uint8_t* record = Utils::DataView::fetch(*this, indexRecordSize, at + uint64_t(indexRecordSize) * i);
        if (!record || Bytes::be16(record) != 0 || Bytes::be32(record + 6) >= limit) return false;
    }
    return true;
}

int RMParser::doParse() {
    const uint8_t* file = Utils::DataView::fetchExact(*this, 18, 0);
    const uint32_t headerSize = Bytes::be32(file + 4);
    const uint64_t count = Bytes::be32(file + (headerSize == 16 ? 12 : 14));
    uint64_t position = headerSize;
    for (uint64_t chunks = 0; chunks < count + 10; ++chunks) {
        const uint8_t* header = Utils::DataView::fetch(*this, rmChunkHeaderSize, position);
        if (!header) break;
        const std::string id(reinterpret_cast<const char*>(header), 4);
        const uint32_t size = Bytes::be32(header + 4);
        KX_LOG(Log::llDebug) << id << " at 0x" << std::hex << position << std::dec << " size " << size;
        // A chunk of size 0 would be met again at the same place.
        if (size == 0) break;
        if (id == "PROP") {
            const uint8_t* p = Utils::DataView::fetchExact(*this, 50, position);
            m_bitRate = Bytes::be32(p + 14);
            m_duration = float(Bytes::be32(p + 30)) / 1000;
        } else if (id == "MDPR") {
            readMediaProperties(position);
        } else if (id == "CONT") {
            readContent(position);
        } else if (id == "INDX") {
            if (size == 20) {
                // The records follow the chunk without being counted in its size.
                const uint8_t* p = Utils::DataView::fetchExact(*this, 20, position);
                const uint32_t records = Bytes::be32(p + 10);
                const uint32_t next = Bytes::be32(p + 16);
                position = next != 0 && next > position ? next : position + 20 + uint64_t(indexRecordSize) * records;
                if (next == 0 && indexRecordsHold(position - uint64_t(indexRecordSize) * records, records, position))
                    m_lastIndexEnd = position;
                continue;
            }
        } else if (id == "DATA") {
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
    return prEndFound;
}

uint64_t RMParser::dataEnd(uint64_t chunk, uint32_t size) {
    const uint64_t end = chunk + size;
    uint64_t position = chunk + dataHeaderSize;
    if (size < dataHeaderSize) return chunk;
    while (position + packetHeaderSize <= end) {
        const uint8_t* packet = Utils::DataView::fetch(*this, packetHeaderSize, position);
        if (!packet) break;
        const uint16_t version = Bytes::be16(packet);
        const uint16_t length = Bytes::be16(packet + 2);
        if (version > 1 || length < packetHeaderSize || position + length > end) break;
        position += length;
    }
    if (position == end) return end;
    // Writers may close the packets with 8 zero bytes of their own.
    const uint8_t* closing = Utils::DataView::fetch(*this, 8, position);
    if (closing && std::all_of(closing, closing + 8, [](uint8_t b) { return b == 0; })) position += 8;
    return std::min(position, end);
}

void RMParser::readMediaProperties(uint64_t chunk) {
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
