#include "fileinf/AMRParser.h"

namespace FileInf {

namespace {

// By frame type 0 to 8: bytes after the header byte, speech bits per 20 ms.
const uint8_t frameBytes[9] = {12, 13, 15, 17, 19, 20, 26, 31, 5};
const uint8_t frameBits[9] = {95, 103, 118, 134, 148, 159, 204, 244, 35};

}  // namespace

AMRParser::AMRParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

AMRParser::~AMRParser() = default;

void AMRParser::reset() {
    m_bitRate = 0;
    m_duration = 0;
}

int AMRParser::doParse() {
    uint64_t position = 6;
    uint64_t frames = 0, bits = 0;
    // A file that ends exactly after its last frame has no byte to stop on:
    // running out of data ends the walk like a stop byte does.
    while (const uint8_t* header = fetch(*this, 1, position)) {
        const uint8_t type = (*header >> 3) & 0x0F;
        if (!(*header & 0x04) || type > 8) break;
        position += 1 + frameBytes[type];
        ++frames;
        bits += frameBits[type];
    }
    if (frames >= 100) {
        m_bitRate = uint32_t(bits * 50 / frames);
        m_duration = float(frames) / 50;
    }
    m_endOffset = position;
    return prEndFound;
}

}  // namespace FileInf
