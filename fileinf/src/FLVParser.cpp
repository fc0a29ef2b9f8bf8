/*
 * Walks an FLV file tag by tag to find where it ends, picking up sound parameters and onMetaData
 * properties on the way. doParse steps along by the tag sizes. Script data goes through
 * readNamedValue and readValue, which call each other to flatten nested arrays into dotted keys,
 * and apply turns the known keys into fields. Numbers travel through the map as text and are
 * parsed again in apply. The metadata readers advance a shared position, so their calls must
 * follow the order of the bytes.
 */
#include "fileinf/FLVParser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ByteText.h"
#include "Bytes.h"
#include "framework/LogEntry.h"
#include "framework/TextUtils.h"

namespace FileInf {

namespace {

constexpr uint32_t tagHeaderSize = 11;
constexpr uint32_t maxStringLength = 1024;
constexpr uint8_t amfNumber = 0, amfBoolean = 1, amfString = 2, amfReference = 7, amfEcmaArray = 8;

// The whole text as a number; false when strtod stops before its end.
bool readNumber(const std::string& text, double& value) {
    // With empty text strtod would leave end on the terminator, and the test below would pass it
    // as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == 0;
}

// The number truncated toward zero when it fits a 32-bit count: NaN,
// infinities and values outside 0..2^32-1 leave the field as it is.
void setCount(uint32_t& field, double value) {
    // The limit is -1, not 0, so -0.5 becomes 0. The range is checked first because casting an
    // out-of-range double to uint32_t is undefined.
    if (std::isfinite(value) && value > -1 && value < 4294967296.0) field = uint32_t(value < 0 ? 0 : value);
}

}  // namespace

FLVParser::FLVParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

FLVParser::~FLVParser() = default;

// m_propertyBytes is left alone here, as doParse zeroes it before each onMetaData value.
void FLVParser::reset() {
    m_width = m_height = 0;
    m_encrypted = false;
    m_sampleRate = m_channels = 0;
    m_audioBitRate = m_videoBitRate = 0;
    m_duration = m_frameRate = 0;
    m_creationDate.clear();
    m_recordedFileSize = 0;
}

int FLVParser::doParse() {
    const uint8_t* header = Utils::DataView::fetchExact(*this, 9, 0);
    uint64_t position = Bytes::be32(header + 5);
    // Version 1, only the audio and video flags, a header of 9 bytes or a
    // little more: with a sound first tag, evidence enough of the type.
    const bool plausibleHeader = header[3] == 1 && (header[4] & 0xFA) == 0 && position >= 9 && position <= 1024;
    bool firstTagSound = false;
    uint32_t tags = 0;
    bool failed = false;
    m_fileType = ftFLV;
    for (;;) {
        // Each tag is preceded by the size of the one before it.
        position += 4;
        // Set before the tag is checked, so it is right wherever the walk stops. A header of 9
        // puts the first tag at 13; with 100 data bytes the next is at 13 + 11 + 100 + 4 = 128.
        m_endOffset = position;
        const uint8_t* tag = Utils::DataView::fetch(*this, tagHeaderSize, position);
        if (!tag) break;
        const uint8_t flags = tag[0];
        const uint32_t dataSize = (uint32_t(tag[1]) << 16) | (uint32_t(tag[2]) << 8) | tag[3];
        if (flags & 0xC0) break;
        const bool filtered = flags & 0x20;
        if (filtered) m_encrypted = true;
        // The low five bits give the type: 8 sound, 9 video, 18 script data. Another type ends the
        // walk.
        const uint8_t type = flags & 0x1F;
        if (type != 8 && type != 9 && type != 18) break;
        if (tags == 0) {
            // No tag before it, and stream id 0.
            const uint8_t* previous = Utils::DataView::fetch(*this, 4, position - 4);
            firstTagSound = previous && Bytes::be32(previous) == 0 && tag[8] == 0 && tag[9] == 0 && tag[10] == 0;
        }
        try {
            if (type == 8 && wantsMetadata() && !filtered) {
                const uint8_t format = Utils::DataView::fetchExact(*this, 2, position + tagHeaderSize)[0];
                static constexpr uint32_t rates[4] = {5500, 11000, 22000, 44000};
                // A format byte of 0xAF has 3 in bits 2 and 3, so 44000, and bit 0 set, so two
                // channels. The rate follows the last sound tag read, while the channel count
                // keeps the largest.
                m_sampleRate = rates[(format >> 2) & 3];
                const uint32_t channels = format & 1 ? 2 : 1;
                if (channels > m_channels) m_channels = channels;
            } else if (type == 18 && wantsMetadata() && !filtered &&
                       *Utils::DataView::fetchExact(*this, 1, position + tagHeaderSize) == amfString) {
                uint64_t at = position + tagHeaderSize + 1;
                std::string name;
                if (!readString(at, name)) {
                    // The walk still goes on, since the tag's size leads to the next one.
                    failed = true;
                } else if (name == "onMetaData") {
                    Properties properties;
                    m_propertyBytes = 0;
                    // Back to the name, which readNamedValue reads again as the prefix of the
                    // keys. When it returns false, the properties gathered so far are dropped, but
                    // the tag still counts.
                    at = position + tagHeaderSize + 1;
                    if (readNamedValue(at, std::string(), properties, 0)) apply(properties);
                }
            }
        } catch (const Utils::DataAccessError&) {
            // The tag being read is not counted, so a failure in the first one leaves tags at 0
            // and gives prNotThisFormat.
            failed = true;
            break;
        }
        position += tagHeaderSize + uint64_t(dataSize);
        ++tags;
    }
    // One tag and no more: a file cut after it, or bytes that only look
    // like one; kept, its end not found, when header and tag are sound.
    if (tags == 1 && plausibleHeader && firstTagSound) return prNoEndMark;
    if (tags < 2) return prNotThisFormat;
    return failed ? prNoEndMark : prEndFound;
}

// On an overlong length both position and text stay as they were.
bool FLVParser::readString(uint64_t& position, std::string& text) {
    const uint16_t length = Bytes::be16(Utils::DataView::fetchExact(*this, 2, position));
    if (length > maxStringLength) return false;
    text.clear();
    if (length) {
        text = textUpToZero(Utils::DataView::fetchExact(*this, length, position + 2), length);
    }
    // Moves by the stored length, since textUpToZero may return fewer characters.
    position += 2 + uint64_t(length);
    return true;
}

bool FLVParser::readNamedValue(uint64_t& position, const std::string& prefix, Properties& properties, int depth) {
    std::string name;
    if (!readString(position, name)) return false;
    const std::string key = prefix.empty() ? name : prefix + "." + name;
    return readValue(position, key, properties, depth);
}

bool FLVParser::store(Properties& properties, const std::string& key, std::string value) {
    // Keys grow with the nesting; their total is bounded so that a small
    // hostile file cannot make a huge map.
    m_propertyBytes += key.size() + value.size();
    // The total grows even when a key replaces an earlier value.
    if (m_propertyBytes > maxPropertyBytes) return false;
    properties[key] = std::move(value);
    return true;
}

// An unknown type returns false: its length is not known, so nothing after it could be located.
bool FLVParser::readValue(uint64_t& position, const std::string& key, Properties& properties, int depth) {
    const uint8_t type = *Utils::DataView::fetchExact(*this, 1, position);
    ++position;
    switch (type) {
    case amfNumber: {
        const uint8_t* p = Utils::DataView::fetchExact(*this, 8, position);
        // A big-endian IEEE double, joined by value so that the host's byte order does not matter:
        // 40 59 and six zero bytes give 100.
        const uint64_t bits = (uint64_t(Bytes::be32(p)) << 32) | Bytes::be32(p + 4);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        position += 8;
        return store(properties, key, Utils::toString(value));
    }
    case amfBoolean: {
        const uint8_t value = *Utils::DataView::fetchExact(*this, 1, position);
        ++position;
        return store(properties, key, value ? "true" : "false");
    }
    case amfString: {
        std::string text;
        if (!readString(position, text)) return false;
        return store(properties, key, std::move(text));
    }
    case amfReference: {
        const uint16_t index = Bytes::be16(Utils::DataView::fetchExact(*this, 2, position));
        position += 2;
        return store(properties, key, std::to_string(index));
    }
    case amfEcmaArray:
        // Bounds the recursion; the outermost value has depth 0.
        if (depth >= maxNesting) return false;
        position += 4;  // the count, not used
        for (;;) {
            const uint8_t* end = Utils::DataView::fetchExact(*this, 3, position);
            // An empty name followed by type 9 ends the array. It must be tested first, or
            // readNamedValue would take it for an element and fail on the type.
            if (end[0] == 0 && end[1] == 0 && end[2] == 9) {
                position += 3;
                return true;
            }
            if (!readNamedValue(position, key, properties, depth + 1)) return false;
        }
    default:
        return false;
    }
}

void FLVParser::apply(const Properties& properties) {
    for (const auto& [key, text] : properties) {
        double value = 0;
        if (key == "onMetaData.width") {
            if (readNumber(text, value)) setCount(m_width, value);
        } else if (key == "onMetaData.height") {
            if (readNumber(text, value)) setCount(m_height, value);
        } else if (key == "onMetaData.audiodatarate") {
            // The rate is given in thousands: 128 is stored as 128000.
            if (readNumber(text, value)) setCount(m_audioBitRate, value * 1000);
        } else if (key == "onMetaData.videodatarate") {
            if (readNumber(text, value)) setCount(m_videoBitRate, value * 1000);
        } else if (key == "onMetaData.duration") {
            m_duration = float(std::strtod(text.c_str(), nullptr));
        } else if (key == "onMetaData.framerate") {
            if (readNumber(text, value) && std::isfinite(value)) m_frameRate = float(value);
        } else if (key == "onMetaData.filesize") {
            // A whole number of bytes, below 2^53 where doubles stay exact.
            if (readNumber(text, value) && value >= 0 && value < 9007199254740992.0 && value == std::floor(value))
                m_recordedFileSize = uint64_t(value);
        } else if (key == "onMetaData.creationdate") {
            m_creationDate = text;
        } else {
            KX_LOG(Log::llDebug) << "Unused property " << key << " = '" << text << "'";
        }
    }
}

}  // namespace FileInf
