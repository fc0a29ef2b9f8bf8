#include "fileinf/AACParser.h"

#include <cstring>

#include "TrailingTags.h"

namespace FileInf {

uint16_t getADTSFrameLength(const uint8_t* h) {
    return uint16_t(((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5));
}

AACParser::AACParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

AACParser::~AACParser() = default;

void AACParser::reset() { m_tagParser.reset(); }

bool AACParser::isValidHeader(const uint8_t* h) const {
    if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0 || (h[1] & 0x06) != 0) return false;
    if (((h[2] >> 2) & 0x0F) >= 13 || getADTSFrameLength(h) == 0) return false;
    if (m_frameCount == 0) return true;
    const uint8_t* last = m_lastHeader;
    // Profile, sampling index and the channel configuration's top bit in b2;
    // the rest of the channel configuration in b3.
    return (h[2] & 0xFD) == (last[2] & 0xFD) && (h[3] & 0xC0) == (last[3] & 0xC0);
}

bool AACParser::nextFrame() {
    try {
        const uint64_t entry = m_cursor;
        uint64_t at = m_cursor;
        const uint8_t* h = fetchExact(*this, 7, at);
        bool accepted = isValidHeader(h);
        for (uint64_t d = 1; !accepted && d <= 2 && m_cursor > 2; ++d) {
            at = m_cursor - d;
            h = fetchExact(*this, 7, at);
            accepted = isValidHeader(h);
        }
        for (uint64_t d = 1; !accepted && d <= 3; ++d) {
            at = m_cursor + d;
            h = fetchExact(*this, 7, at);
            accepted = isValidHeader(h);
        }
        if (!accepted) return false;
        ++m_frameCount;
        std::memcpy(m_lastHeader, h, 7);
        m_cursor = at + getADTSFrameLength(h);
        // A frame shorter than the step back to it would walk backwards, and
        // could go round for ever: only forward progress continues the walk
        // (the frame stays counted).
        if (m_cursor > entry) return true;
        m_cursor = entry;
        return false;
    } catch (...) {
        return false;
    }
}

bool AACParser::readTag() { return readTagAt(*this, m_cursor, m_parseFlags, m_tagParser); }

int AACParser::doParse() {
    m_frameCount = 0;
    std::memset(m_lastHeader, 0, sizeof m_lastHeader);
    m_cursor = 0;
    const uint8_t* magic = fetchExact(*this, 3, 0);
    if (std::memcmp(magic, "ID3", 3) == 0 && !readTag()) return prNotThisFormat;

    uint64_t lastStart = m_cursor;
    for (;;) {
        const uint64_t before = m_cursor;
        if (!nextFrame()) break;
        lastStart = before;
    }
    const uint64_t walkEnd = m_cursor;
    if (m_frameCount < minimumFrames) return prNotThisFormat;

    m_fileType = ftAAC;
    return finishStream(*this, lastStart, walkEnd, m_parseFlags, m_tagParser, m_cursor, m_endOffset);
}

}  // namespace FileInf
