#include "fileinf/AMRParser.h"

namespace FileInf {

namespace {

// By frame type: bytes after the header byte and speech bits per 20 ms.
// Types 0 to 7 are the speech modes, 8 a silence descriptor; 9 to 14 are
// not written to files; 15 (no data) is a header alone, written for the
// silent frames of a stream with discontinuous transmission.
constexpr uint8_t noData = 15;
const uint8_t frameBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
const uint8_t frameBits[16] = {95, 103, 118, 134, 148, 159, 204, 244, 35, 0, 0, 0, 0, 0, 0, 0};
// Low bits of a frame's last byte that pad its data to whole bytes, zero in
// every file an encoder writes. A silence descriptor carries 39 bits: 35 of
// comfort noise, an update flag and 3 bits of mode.
const uint8_t lastBytePadding[16] = {0x01, 0x01, 0x03, 0x03, 0x0F, 0x01, 0x0F, 0x0F, 0x01, 0, 0, 0, 0, 0, 0, 0};
// Header byte: padding bit 7, frame type in bits 6-3, quality bit 2,
// padding bits 1 and 0.
constexpr uint8_t headerQuality = 0x04, headerPadding = 0x83;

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
    // running out of data ends the walk like a stop byte does. Behind the
    // last frame often lie other data or random bytes: a set padding bit
    // tells them from a frame, so a find does not swallow them.
    while (const uint8_t* header = fetch(*this, 1, position)) {
        const uint8_t h = *header;
        const uint8_t type = (h >> 3) & 0x0F;
        if (!(h & headerQuality) || (type > 8 && type != noData) || (h & headerPadding)) break;
        if (type != noData) {
            // A frame cut by the end of the data still counts.
            const uint8_t* last = fetch(*this, 1, position + frameBytes[type]);
            if (last && (*last & lastBytePadding[type])) {
                // Other bytes in its last byte: the frame may be the file's,
                // cut there, and is kept (the walk ends with it).
                position += 1 + frameBytes[type];
                break;
            }
        }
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
