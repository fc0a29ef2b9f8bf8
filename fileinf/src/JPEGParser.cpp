/*
 * Walks the marker segments of a JPEG image to find its end, picking up dimensions, depth, restart
 * interval and application segments on the way. doParse drives the walk: readMarker leaves
 * m_position on a marker's 0xFF, and the handler for that code moves it to the next marker. A
 * handler that cannot go on returns false, and doParse then records m_position as the stop offset.
 * Scan data states no length, so skipScan has to search it for the marker that ends it. Where the
 * data itself gives out, ranOut notes the place in m_dataEnd.
 */
#include "fileinf/JPEGParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ChunkReader.h"
#include "fileinf/ByteRun.h"
#include "framework/LogEntry.h"

namespace FileInf {

namespace {

uint16_t bigEndian16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

bool isAppMarker(uint8_t code) { return code >= 0xE0 && code <= 0xEF; }

}  // namespace

// Leaves out 0x00 (a stuffed zero) and 0xFF (a fill byte), so neither can be taken for a marker.
bool isJPEGMarkerCode(uint8_t code) { return code >= 0xC0 && code <= 0xFE && code != 0xC8; }

// Gives the name and the code in hex, such as "SOF0 (C0)" or "APP1 (E1)". Codes inside the SOF and
// JPG ranges that have names of their own are left to the switch.
std::string getJPEGMarkerName(uint8_t code) {
    char name[32];
    if ((code >= 0xC0 && code <= 0xCF) && code != 0xC4 && code != 0xC8 && code != 0xCC)
        std::snprintf(name, sizeof name, "SOF%i", code - 0xC0);
    else if (code >= 0xD0 && code <= 0xD7)
        std::snprintf(name, sizeof name, "RST%i", code - 0xD0);
    else if (code >= 0xE0 && code <= 0xEF)
        std::snprintf(name, sizeof name, "APP%i", code - 0xE0);
    else if ((code >= 0xF0 && code <= 0xF6) || (code >= 0xF9 && code <= 0xFD))
        std::snprintf(name, sizeof name, "JPG%i", code - 0xF0);
    else {
        const char* fixed = "???";
        switch (code) {
        case 0xC4: fixed = "DHT"; break;
        case 0xCC: fixed = "DAC"; break;
        case 0xD8: fixed = "SOI"; break;
        case 0xD9: fixed = "EOI"; break;
        case 0xDA: fixed = "SOS"; break;
        case 0xDB: fixed = "DQT"; break;
        case 0xDC: fixed = "DNL"; break;
        case 0xDD: fixed = "DRI"; break;
        case 0xDE: fixed = "DHP"; break;
        case 0xDF: fixed = "EXP"; break;
        case 0xF7: fixed = "SOF48"; break;
        case 0xF8: fixed = "LSE"; break;
        case 0xFE: fixed = "COM"; break;
        default: break;
        }
        std::snprintf(name, sizeof name, "%s", fixed);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%s (%02X)", name, code);
    return text;
}

JPEGParser::JPEGParser(Utils::DataView* view, uint64_t begin, uint64_t end) : Parser(view, begin, end) {}

JPEGParser::~JPEGParser() = default;

// m_expectSOI is not touched: it steers doParse and is no result of it.
void JPEGParser::reset() {
    m_position = 0;
    m_dataEnd = 0;
    m_stopOffset = 0;
    m_anotherImage = false;
    m_tablesSeen = false;
    m_scanCount = 0;
    m_imageStart = 0;
    m_restartInterval = 0;
    m_width = m_height = m_bitsPerPixel = 0;
    m_exifOffset = m_jfifOffset = m_mpfOffset = 0;
}

// Returns the first offset from `from` on that holds no 0xFF; a result of limit or more means the
// run did not end before it.
uint64_t JPEGParser::skipFillRun(uint64_t from, uint64_t limit) {
    return Utils::skipByteRun(*this, 0xFF, from, limit);
}

// Returns false so that callers can fail and record in one statement. In a view of 1000 bytes, 8
// bytes wanted at 996 set m_dataEnd to 1000, while a refused read at 500 sets it to 500. A range
// that passes positionLimit leaves m_dataEnd alone, since there the limit ends the walk and not
// the data.
bool JPEGParser::ranOut(uint64_t offset, uint64_t length) {
    if (offset + length <= positionLimit) m_dataEnd = offset + length > getSize() ? getSize() : offset;
    return false;
}

// Null means the range is past the view or was refused, and is already recorded. Use the pointer
// before the next read of the view, which may invalidate it.
const uint8_t* JPEGParser::take(uint64_t offset, uint32_t length) {
    const uint8_t* data = offset + length <= getSize() ? Utils::DataView::fetch(*this, length, offset) : nullptr;
    if (!data) ranOut(offset, length);
    return data;
}

// Does not step over the marker: callers find its segment length at m_position + 2. code is set
// only when the result is true.
bool JPEGParser::readMarker(uint8_t& code) {
    for (;;) {
        if (m_position + 2 > positionLimit) return false;
        const uint8_t* data = take(m_position, 2);
        if (!data || data[0] != 0xFF) return false;
        if (data[1] == 0xFF) {
            // Fill bytes: the marker is the first byte after the run, and the
            // run may be hundreds of megabytes of erased flash.
            const uint64_t limit = std::min(getSize(), positionLimit);
            const uint64_t next = skipFillRun(m_position + 1, limit);
            if (next >= limit) return ranOut(limit, 1);
            // Back to the last 0xFF of the run, so the next pass reads it with the code. For FF FF
            // FF D8 at 100, next is 103 and m_position becomes 102.
            m_position = next - 1;
            continue;
        }
        if (!isJPEGMarkerCode(data[1])) return false;
        code = data[1];
        return true;
    }
}

bool JPEGParser::skipSegment() {
    const uint8_t* field = take(m_position + 2, 2);
    if (!field) return false;
    const uint16_t length = bigEndian16(field);
    // The length counts its own two bytes but not the marker's: a length of 16 at 20 leads to 38.
    // Even a length of 0 moves on by 2, so the walk cannot stand still. On failure m_position
    // stays on the marker.
    const uint64_t next = m_position + length + 2;
    if (next >= positionLimit) return false;
    m_position = next;
    return true;
}

bool JPEGParser::parseSOF() {
    // From the length field on: precision at 2, height at 3, width at 5, component count at 7.
    // Three components of 8 bits give 24 bits per pixel.
    const uint8_t* frame = take(m_position + 2, 8);
    if (!frame) return false;
    m_bitsPerPixel = uint32_t(frame[7]) * frame[2];
    m_height = bigEndian16(frame + 3);
    m_width = bigEndian16(frame + 5);
    return skipSegment();
}

bool JPEGParser::parseDRI() {
    const uint8_t* field = take(m_position + 2, 4);
    if (!field) return false;
    // skipScan reads this: at 0, a restart marker is not accepted inside a scan.
    m_restartInterval = bigEndian16(field + 2);
    return skipSegment();
}

bool JPEGParser::parseAPP(uint8_t code) {
    // The identifier follows the marker and the length, two bytes each. It has to be compared
    // before skipSegment reads the view again.
    const uint8_t* id = take(m_position + 4, 4);
    if (!id) return false;
    const uint32_t position = uint32_t(m_position);
    if (code == 0xE0 && std::strncmp(reinterpret_cast<const char*>(id), "JFIF", 4) == 0) {
        m_jfifOffset = position;
        // Only a generic type is refined, so a JFIF segment behind an Exif one does not take the
        // Exif type back.
        if (m_fileType == ftGenericJPEG) m_fileType = ftJFIFJPEG;
    } else if (code == 0xE1 && std::strncmp(reinterpret_cast<const char*>(id), "Exif", 4) == 0) {
        m_exifOffset = position;
        m_fileType = ftExifJPEG;
    } else if (code == 0xE2 && std::strncmp(reinterpret_cast<const char*>(id), "MPF", 4) == 0) {
        m_mpfOffset = position;
        m_fileType = ftMPO;
    }
    return skipSegment();
}

// Passes the scan header, then the coded data, and returns true with m_position on the marker that
// goes on with the image.
bool JPEGParser::skipScan() {
    if (!skipSegment()) return false;
    const uint64_t limit = std::min(getSize(), positionLimit);
    // Entropy-coded data holds a 0xFF every few hundred bytes, nearly always a
    // stuffed zero or a restart marker: those are passed over inside the chunk
    // at hand, without a search or read of their own.
    Utils::ChunkReader reader(*this, limit);
    // The data runs out at `at`, or sooner where a chunk could not be read.
    const auto stop = [this, &reader](uint64_t at) { return ranOut(std::min(at, reader.unreadable()), 1); };
    // Counted before the search, so a scan that is cut short counts as well.
    ++m_scanCount;
    uint8_t restart = 0;  // every scan starts at RST0
    uint64_t p = m_position;
    for (;;) {
        const uint64_t found = reader.find(0xFF, p, limit);
        if (found >= limit) return stop(limit);
        uint64_t marker = found;
        // Data that ends right after a 0xFF ends without EOI; it is still a JPEG.
        const int after = reader.byteAt(found + 1);
        if (after < 0) return stop(found + 1);
        uint8_t next = uint8_t(after);
        if (next == 0xFF) {
            // Fill bytes before a marker: the byte after the run decides.
            const uint64_t end = skipFillRun(found + 1, limit);
            if (end >= limit) return stop(limit);
            marker = end - 1;
            next = fetchExact(*this, 1, end)[0];
        }
        // A stuffed zero, or the restart marker next in sequence.
        if (next == 0x00 || (m_restartInterval != 0 && next == 0xD0 + restart)) {
            if (next != 0x00) restart = (restart + 1) & 7;
            // m_position follows the search, so when the data runs out it lies behind the last
            // stuffed zero or restart marker accepted.
            p = m_position = marker + 2;
            continue;
        }
        m_position = marker;
        return followsScan(next);
    }
}

// Decides whether the image goes on after a scan. A new frame header (SOF) does not count as going
// on; an SOI is flagged, so that the start of another image can be told from damage.
bool JPEGParser::followsScan(uint8_t code) {
    switch (code) {
    case 0xC4: case 0xCC: case 0xD9: case 0xDA: case 0xDB: case 0xDD: case 0xFE: return true;
    case 0xD8: m_anotherImage = true; return false;
    default: return isAppMarker(code);
    }
}

// Returns 0 at EOI with m_endOffset set, 1 where the walk stopped with m_stopOffset set, and 2
// where a required SOI is missing or a marker is not handled.
int JPEGParser::doParse() {
    uint8_t code = 0;
    // Without m_expectSOI the walk starts directly at a marker segment.
    if (m_expectSOI) {
        if (!readMarker(code)) return 2;
        m_position += 2;
        if (code != 0xD8) return 2;
    }
    m_fileType = ftGenericJPEG;
    for (;;) {
        if (!readMarker(code)) {
            m_stopOffset = m_position;
            return 1;
        }
        bool walking = true;
        // Once this is set, a further SOI is no longer taken as the start of the image proper but
        // ends the parse with 2.
        if (!isAppMarker(code) && code != 0xFE && code != 0xD8) m_tablesSeen = true;
        switch (code) {
        case 0xD9:
            m_endOffset = m_position + 2;
            return 0;
        case 0xD8:
            // Only APPn and COM so far: the image proper starts here.
            if (!m_tablesSeen) {
                m_imageStart = m_position;
                // SOI has no length field, so skipSegment cannot be used here.
                m_position += 2;
                break;
            }
            [[fallthrough]];
        case 0xDC: case 0xDE: case 0xDF: {
            char position[24];
            std::snprintf(position, sizeof position, "%llx", static_cast<unsigned long long>(m_position));
            KX_LOG(Log::llDebug) << "Unexpected/Unhandled marker " << getJPEGMarkerName(code) << " at 0x"
                                 << position;
            return 2;
        }
        case 0xDA: walking = skipScan(); break;
        case 0xDD: walking = parseDRI(); break;
        case 0xE0: case 0xE1: case 0xE2: walking = parseAPP(code); break;
        case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
        case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
            walking = parseSOF();
            break;
        default: walking = skipSegment(); break;
        }
        // m_position is now at the segment that could not be passed or, after skipScan, at the
        // point the scan had reached.
        if (!walking) {
            m_stopOffset = m_position;
            return 1;
        }
    }
}

}  // namespace FileInf
