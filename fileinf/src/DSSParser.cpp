/*
 * Reads the recording time, type and duration from the first two 512-byte blocks of a DSS or DS2
 * file, then finds its end by walking the blocks after them. The walk lasts while three bytes in
 * each block match those of the first one. The bit rate is computed last, from the length walked
 * and the duration.
 */
#include "fileinf/DSSParser.h"

#include <cstdlib>
#include <cstring>

#include "Bytes.h"
#include "framework/TimeUtils.h"

namespace FileInf {

namespace {

constexpr uint64_t blockSize = 512;

// atoi of two characters.
int32_t twoDigits(const uint8_t* p) {
    const char text[3] = {char(p[0]), char(p[1]), 0};
    return std::atoi(text);
}

bool isBlockStart(Utils::DataView& view, uint64_t offset) {
    const uint8_t* p = Utils::DataView::fetch(view, 1, offset);
    return p && *p == 0x0F;
}

}  // namespace

DSSParser::DSSParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

DSSParser::~DSSParser() = default;

void DSSParser::reset() {
    m_bitRate = 0;
    m_duration = 0;
    m_timeStamp = 0;
}

int DSSParser::doParse() {
    const uint8_t* header = fetchExact(*this, 512, 0);
    Utils::TimeFields fields;
    fields.year = 2000 + twoDigits(header + 38);
    // The month is passed on counted from zero.
    fields.month = twoDigits(header + 40) - 1;
    fields.day = twoDigits(header + 42);
    fields.hour = twoDigits(header + 44);
    fields.minute = twoDigits(header + 46);
    fields.second = twoDigits(header + 48);
    int64_t time = 0;
    m_timeStamp = Utils::fieldsToTime(fields, time) && time > 0 ? uint64_t(time) : 0;

    switch (Bytes::le16(header + 4)) {
    case 1: m_fileType = ftDSS; break;
    case 2: m_fileType = ftDS2; break;
    default: return prNotThisFormat;
    }
    m_duration = float(Bytes::le32(fetchExact(*this, 512, 512))) / 1000;

    uint64_t first = 2 * blockSize;
    // The header takes two or three blocks; the first block starting with 0x0F decides which.
    if (!isBlockStart(*this, first)) {
        first = 3 * blockSize;
        if (!isBlockStart(*this, first)) return prNotThisFormat;
    }
    uint8_t reference[3];
    std::memcpy(reference, fetchExact(*this, 6, first) + 3, 3);
    uint64_t position = first + blockSize;
    // Ends at the first block that differs or cannot be read; that offset becomes the end of the
    // file.
    for (const uint8_t* block; (block = fetch(*this, 6, position)) && std::memcmp(block + 3, reference, 3) == 0;)
        position += blockSize;

    m_endOffset = position;
    // Also keeps a zero duration out of the division. 100 blocks in 30 seconds give 51200 * 8 /
    // 30, or 13653.
    if (m_duration > 0.1f) {
        const double bitRate = double(position - first) * 8 / m_duration;
        m_bitRate = bitRate < 4294967296.0 ? uint32_t(bitRate) : 0;
    }
    return prEndFound;
}

}  // namespace FileInf
