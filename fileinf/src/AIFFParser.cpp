#include "fileinf/AIFFParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ios>

#include "Bytes.h"
#include "framework/LogEntry.h"

namespace FileInf {

namespace {

uint32_t formType(const uint8_t* type) {
    static const struct {
        const char* name;
        uint32_t type;
    } known[] = {{"AIFF", ftAIFF}, {"AIFC", ftAIFC}, {"8SVX", ft8SVX},
                 {"16SV", ft16SV}, {"ILBM", ftILBM}, {"ANIM", ftANIM}};
    for (const auto& k : known)
        if (std::memcmp(type, k.name, 4) == 0) return k.type;
    // An unlisted type still counts as plain IFF if its four bytes are spaces, digits or capitals;
    // ftCount tells doParse to reject the rest.
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i];
        if (c != ' ' && !(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z')) return ftCount;
    }
    return ftIFF;
}

// A value that fits an unsigned 32-bit field, truncated toward zero; 0 for
// anything else (negative, too large, infinite, NaN).
uint32_t toUint32(double value) { return value >= 0 && value < 4294967296.0 ? uint32_t(value) : 0; }

}  // namespace

AIFFParser::AIFFParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

AIFFParser::~AIFFParser() = default;

void AIFFParser::reset() {
    m_channels = 0;
    m_bitRate = 0;
    m_duration = 0;
    m_sampleRate = 0;
    m_author.clear();
    m_copyright.clear();
}

// Big-endian 80-bit float: sign bit, 15-bit exponent biased by 16383, then a 64-bit mantissa whose
// top bit is the integer part, hence the further 63. 40 0E AC 44 and six zeros is 0xAC44 * 2^48 *
// 2^(15-63) = 44100.
double AIFFParser::extendedToDouble(const uint8_t* e) {
    const bool negative = e[0] & 0x80;
    const int exponent = ((e[0] & 0x7F) << 8) | e[1];
    uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i) mantissa = (mantissa << 8) | e[i];
    const double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return negative ? -value : value;
}

// Offsets count from the chunk's id, so the caller must have fetched 26 bytes: 8 of chunk header
// and 18 of fields.
void AIFFParser::readCOMM(const uint8_t* chunk) {
    m_channels = Bytes::be16(chunk + 8);
    const uint32_t frames = Bytes::be32(chunk + 10);
    const uint32_t sampleSize = Bytes::be16(chunk + 14);
    const double rate = extendedToDouble(chunk + 16);
    m_sampleRate = toUint32(rate);
    // A rate that does not fit the field (below 1 Hz, infinite, NaN, beyond
    // 32 bits) gives no duration rather than a division by zero.
    if (rate > 0.1 && m_sampleRate != 0) {
        m_duration = float(frames) / float(m_sampleRate);
        const uint32_t bytes = sampleSize * m_channels * frames / 8;
        if (m_duration > 0) m_bitRate = toUint32(double(bytes) / m_duration * 8);
    }
}

int AIFFParser::doParse() {
    const uint8_t* header = fetchExact(*this, 12, 0);
    const uint32_t type = formType(header + 8);
    if (type == ftCount) return prNotThisFormat;
    m_fileType = type;
    // The size field leaves out the id and itself, 8 bytes. Set before the metadata test, so the
    // end is known either way.
    m_endOffset = uint32_t(Bytes::be32(header + 4) + 8);
    if (!wantsMetadata()) return prEndFound;

    for (uint64_t position = 12; position < m_endOffset;) {
        const uint8_t* chunk = fetch(*this, 8, position);
        if (!chunk) return prNoEndMark;
        const uint32_t size = Bytes::be32(chunk + 4);
        char id[5] = {};
        std::memcpy(id, chunk, 4);
        if (std::strcmp(id, "COMM") == 0) {
            const uint8_t* comm = fetch(*this, 26, position);
            if (!comm) return prNoEndMark;
            readCOMM(comm);
        } else if (std::strcmp(id, "SSND") == 0) {
        } else if (std::strcmp(id, "AUTH") == 0 || std::strcmp(id, "(c) ") == 0) {
            std::string& text = id[0] == 'A' ? m_author : m_copyright;
            // A text of 256 bytes or more is skipped and the field keeps its value; a shorter one
            // is cut at its first zero byte.
            if (size > 0 && size < 256) {
                const uint8_t* data = fetch(*this, size, position + 8);
                if (!data) return prNoEndMark;
                text.assign(reinterpret_cast<const char*>(data), std::find(data, data + size, 0) - data);
            } else if (size == 0) {
                text.clear();
            }
        } else {
            KX_LOG(Log::llDebug) << "Unhandled chunk '" << id << "' at 0x" << std::hex << position;
        }
        // Chunks start at even distances: size 5 advances 8 + 5 + 1 = 14. The 64-bit sum keeps a
        // huge size from wrapping back.
        position += 8 + uint64_t(size) + (size & 1);
    }
    return prEndFound;
}

}  // namespace FileInf
