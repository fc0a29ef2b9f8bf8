#include "fileinf/MXFParser.h"

#include <cstdio>
#include <cstring>

#include "Bytes.h"
#include "framework/LogEntry.h"

namespace FileInf {

namespace {

constexpr uint8_t labelPrefix[4] = {0x06, 0x0E, 0x2B, 0x34};
// A partition pack's key up to its kind (byte 13: 2 header, 3 body, 4 footer).
constexpr uint8_t partitionKey[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};

bool hasLabelPrefix(const uint8_t* key) { return key && std::memcmp(key, labelPrefix, 4) == 0; }

std::string keyText(const uint8_t* key) {
    char text[16 * 3 + 3];
    char* out = text;
    *out++ = '{';
    for (int i = 0; i < 16; ++i) out += std::snprintf(out, 4, i ? ",%02X" : "%02X", key[i]);
    *out++ = '}';
    *out = 0;
    return text;
}

}  // namespace

MXFParser::MXFParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

MXFParser::~MXFParser() = default;

void MXFParser::reset() { m_position = 0; }

uint64_t MXFParser::findStart(uint32_t footer) {
    // The walk may start at the footer partition only when a footer partition
    // pack that names its own offset lies there. A hint into damaged data or
    // into another file starts it at the header instead.
    if (footer == 0) return 0;
    const uint8_t* key = Utils::DataView::fetch(*this, 16 + 9, footer);
    if (!key || std::memcmp(key, partitionKey, sizeof partitionKey) != 0 || key[13] != 0x04) return 0;
    uint32_t lengthBytes = 1;
    if (key[16] & 0x80) lengthBytes += key[16] & 0x7F;
    if (lengthBytes > 9) return 0;
    const uint8_t* pack = Utils::DataView::fetch(*this, 16, footer + 16 + lengthBytes);
    if (!pack || Bytes::be32(pack + 8) != 0 || Bytes::be32(pack + 12) != footer) return 0;
    return footer;
}

int MXFParser::doParse() {
    const uint32_t footer = Bytes::be32(Utils::DataView::fetchExact(*this, 4, 48));
    m_position = findStart(footer);
    for (;;) {
        const uint8_t* key = Utils::DataView::fetch(*this, 16, m_position);
        if (!hasLabelPrefix(key)) break;
        const uint8_t* first = Utils::DataView::fetch(*this, 1, m_position + 16);
        if (!first) break;
        uint64_t length = 0;
        uint64_t next = 0;
        if (!(*first & 0x80)) {
            length = *first;
            KX_LOG(Log::llDebug) << "Chunk at 0x" << std::hex << m_position << " size 0x" << length;
            next = m_position + 17 + length;
        } else {
            const uint32_t n = *first & 0x7F;
            if (n > 8) break;
            if (n) {
                const uint8_t* bytes = Utils::DataView::fetch(*this, n, m_position + 17);
                if (!bytes) break;
                for (uint32_t i = 0; i < n; ++i) length = (length << 8) | bytes[i];
            }
            // The key again: the view may have moved its buffer since.
            key = Utils::DataView::fetch(*this, 16, m_position);
            if (!key) break;
            KX_LOG(Log::llDebug) << "Chunk at 0x" << std::hex << m_position << " size 0x" << length << " Tag "
                                 << keyText(key);
            // A length near 2^64 would wrap the position back.
            if (length > ~uint64_t(0) - (m_position + 17 + n)) break;
            next = m_position + 17 + n + length;
        }
        m_position = next;
    }
    m_endOffset = m_position;
    m_fileType = ftMXF;
    return prEndFound;
}

}  // namespace FileInf
