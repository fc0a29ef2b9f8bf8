/*
 * Recognises a RIFF file by its first 12 bytes, takes its end from the size stored there and
 * gathers metadata from its chunks. walkChunks steps through one level of chunks and hands each to
 * a handler by its id, while parseList calls walkChunks again for the inside of a LIST, so the two
 * recurse together. The handlers leave their findings in members, which getDuration later turns
 * into seconds. Order matters in the stream chunks: a "strf" is read according to the type that
 * the last "strh" left in m_streamType.
 */
#include "fileinf/RIFFParser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Bytes.h"
#include "fileinf/ICOParser.h"
#include "framework/LogEntry.h"

namespace FileInf {

using Utils::DataView;

namespace {

// "RIFF", the form size (counting from 8), the form type; then chunks of an
// 8-byte header (id, data size) and the data, padded to an even length. A
// LIST chunk's data starts with its list type.
constexpr uint32_t riffHeaderSize = 12;
constexpr uint32_t chunkHeaderSize = 8;

// The first `compared` bytes of `form` must match, so an entry can leave the end of the form type
// open.
struct FormType {
    const char* form;
    uint32_t compared;
    FileType type;
};
// With 3 bytes compared, "CDR" matches whatever the fourth byte is, "CDR9" as well as "CDRA".
constexpr FormType formTypes[] = {
    {"AVI ", 4, ftAVI}, {"WAVE", 4, ftWAV}, {"RMID", 4, ftRMI}, {"CDR", 3, ftCDR},
    {"ACON", 4, ftANI}, {"WEBP", 4, ftWEBP}, {"DLS ", 4, ftDLS},
};

// A form not in the table gives ftRIFF, which doParse takes as a reason not to walk the chunks.
FileType formFileType(const uint8_t* form) {
    for (const FormType& entry : formTypes)
        if (std::memcmp(form, entry.form, entry.compared) == 0) return entry.type;
    return ftRIFF;
}

// Compares exactly four bytes, so shorter names must be padded with spaces, as in "fmt ".
bool idIs(const uint8_t* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

std::string idText(const uint8_t* id) { return std::string(reinterpret_cast<const char*>(id), 4); }

// Format tags of a stream format chunk.
constexpr uint16_t tagPCM = 1;
constexpr uint16_t tagMPEG = 0x50;
constexpr uint16_t tagMPEGLayer3 = 0x55;

}  // namespace

RIFFParser::RIFFParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

// Zero stands for unknown in getDuration, and m_streamSeconds is kept as a running maximum, so
// values left from an earlier parse would distort the next result.
void RIFFParser::reset() {
    m_depth = 0;
    m_streamType.clear();
    m_width = m_height = 0;
    m_bitRate = m_audioBitRate = m_audioChannels = m_audioFrequency = 0;
    m_framesPerSecond = 0;
    m_byteRate = 0;
    m_dataSize = 0;
    m_totalFrames = 0;
    m_streamSeconds = 0;
    m_artist.clear();
    m_title.clear();
}

// A WAV lasts its data size over its byte rate: 1764000 bytes at 176400 a second give 10 seconds.
// For an AVI the longest stream wins, and the main header's frame count over its frame rate is the
// fallback. 0 means the duration is not known.
float RIFFParser::getDuration() const {
    if (m_fileType == ftWAV) return m_byteRate ? float(double(m_dataSize) / m_byteRate) : 0;
    if (m_fileType != ftAVI) return 0;
    if (m_streamSeconds > 0) return float(m_streamSeconds);
    return m_framesPerSecond > 0 ? float(double(m_totalFrames) / m_framesPerSecond) : 0;
}

int RIFFParser::doParse() {
    const uint8_t* header = DataView::fetchExact(*this, riffHeaderSize, 0);
    if (!idIs(header, "RIFF")) return prNotThisFormat;
    // Widened to 64 bits before adding, so a size near 4 GiB does not wrap. A stored size of 36
    // puts the end at 44.
    m_endOffset = uint64_t(Bytes::le32(header + 4)) + 8;
    m_fileType = formFileType(header + 8);
    // Type and end are already known here, so the chunks are walked just for the metadata of a
    // known form.
    if (m_fileType == ftRIFF || !wantsMetadata()) return prEndFound;
    m_depth = 0;
    return walkChunks(riffHeaderSize, m_endOffset) ? prNoEndMark : prEndFound;
}

// Returns true when this level or a list inside it stopped early, at a header that could not be
// fetched or a chunk of size 0. doParse reports that as prNoEndMark.
bool RIFFParser::walkChunks(uint64_t from, uint64_t end) {
    bool result = false;
    // Every chunk moves the position on by at least its 8-byte header.
    while (from + chunkHeaderSize <= end) {
        const uint8_t* header = DataView::fetch(*this, chunkHeaderSize, from);
        if (header == nullptr) return true;
        const uint32_t size = Bytes::le32(header + 4);
        // Ends this level only: the parent notes the result and goes on after the list.
        if (size == 0) return true;
        const uint64_t next = from + chunkHeaderSize + size;
        if (idIs(header, "LIST")) {
            // parseList stands before the || so that it still runs once result is true; the other
            // way round, later lists would be skipped.
            result = parseList(from, end) || result;
        } else {
            const std::string id = idText(header);
            KX_LOG(Log::llDebug) << std::string(m_depth, ' ') << "Parsing '" << id << "' at 0x" << std::hex
                                 << from << " ends 0x" << next;
            if (id == "avih")
                parseAviHeader(from);
            else if (id == "strh")
                parseStreamHeader(from);
            else if (id == "strf")
                parseStreamFormat(from);
            else if (id == "fmt ")
                parseWaveFormat(from);
            else if (id == "icon")
                parseIcon(from);
            else if (id == "data")
                parseData(from, end);
            else if (id == "IART")
                m_artist = readText(from, end);
            else if (id == "INAM")
                m_title = readText(from, end);
        }
        // Steps over the padding byte of an odd chunk: size 5 at 100 gives next 113, and the walk
        // goes on at 114.
        from = next + (next & 1);
    }
    return result;
}

bool RIFFParser::parseList(uint64_t from, uint64_t end) {
    const uint8_t* header = DataView::fetchExact(*this, riffHeaderSize, from);
    const std::string type = idText(header + 8);
    const uint64_t listEnd = from + chunkHeaderSize + Bytes::le32(header + 4);
    // m_depth grows by 2 a level, as it is also the log's indentation, hence the doubled limit. It
    // bounds the recursion for lists nested deeply.
    const bool skipped = type == "movi" || type == "cmpr" || m_depth >= 2 * maxListDepth;
    KX_LOG(Log::llDebug) << std::string(m_depth, ' ') << (skipped ? "Skipping" : "Parsing") << " LIST '" << type
                         << "' at 0x" << std::hex << from << " ends 0x" << listEnd;
    if (skipped) return false;
    // A list's chunks lie inside the list, and the list inside its parent.
    m_depth += 2;
    const bool result = walkChunks(from + riffHeaderSize, std::min(listEnd, end));
    m_depth -= 2;
    return result;
}

// Offsets count from the chunk's header, so the data's first field is at 8. 40000 microseconds per
// frame give 25 frames per second; a zero there leaves the rate unknown.
bool RIFFParser::parseAviHeader(uint64_t from) {
    if (m_fileType != ftAVI) return false;
    const uint8_t* chunk = DataView::fetchExact(*this, 64, from);
    if (const uint32_t microsecondsPerFrame = Bytes::le32(chunk + 8))
        m_framesPerSecond = 1000000.0f / float(microsecondsPerFrame);
    m_bitRate = Bytes::le32(chunk + 12) * 8;
    m_totalFrames = Bytes::le32(chunk + 24);
    m_width = Bytes::le32(chunk + 40);
    m_height = Bytes::le32(chunk + 44);
    return false;
}

// Rate over scale is units per second, which for audio is taken as the frequency: 44100 over 1
// gives 44100.
bool RIFFParser::parseStreamHeader(uint64_t from) {
    const uint8_t* chunk = DataView::fetchExact(*this, 64, from);
    m_streamType = idText(chunk + 8);
    const uint32_t scale = Bytes::le32(chunk + 28), rate = Bytes::le32(chunk + 32);
    if (m_streamType == "auds" && scale) m_audioFrequency = rate / scale;
    // A zero rate would divide by zero. With scale 1, rate 25, start 0 and length 250 the stream
    // ends at 10 seconds.
    if (m_fileType == ftAVI && rate) {
        // Start and length in the stream's units of scale/rate seconds.
        const double seconds = (double(Bytes::le32(chunk + 36)) + Bytes::le32(chunk + 40)) * scale / rate;
        m_streamSeconds = std::max(m_streamSeconds, seconds);
    }
    return false;
}

bool RIFFParser::parseStreamFormat(uint64_t from) {
    if (m_streamType != "auds") return false;
    switch (Bytes::le16(DataView::fetchExact(*this, 10, from) + 8)) {
    case tagPCM: {
        const uint8_t* chunk = DataView::fetchExact(*this, 26, from);
        m_audioChannels = Bytes::le16(chunk + 10);
        m_audioBitRate = Bytes::le32(chunk + 16) * 8;
        break;
    }
    case tagMPEG:
        // The MPEG audio format block carries the bit rate after the common
        // wave format header (whose field at 12 is the sampling rate).
        m_audioBitRate = Bytes::le32(DataView::fetchExact(*this, 32, from) + 28);
        break;
    case tagMPEGLayer3:
        DataView::fetchExact(*this, 22, from);
        break;
    default:
        break;
    }
    return false;
}

// The byte rate is kept beside the bit rate because getDuration divides by it: 176400 bytes are
// 1411200 bits a second.
bool RIFFParser::parseWaveFormat(uint64_t from) {
    const uint8_t* chunk = DataView::fetchExact(*this, 26, from);
    m_audioChannels = Bytes::le16(chunk + 10);
    m_audioBitRate = Bytes::le32(chunk + 16) * 8;
    m_byteRate = Bytes::le32(chunk + 16);
    return false;
}

void RIFFParser::parseData(uint64_t from, uint64_t end) {
    if (m_fileType != ftWAV) return;
    // A cut file holds less than its header says: count what is there.
    const uint64_t data = from + chunkHeaderSize;
    const uint64_t declared = Bytes::le32(DataView::fetchExact(*this, chunkHeaderSize, from) + 4);
    const uint64_t limit = std::min(end, getSize());
    // The test before the subtraction keeps it from wrapping when the data would start at or past
    // the limit. With data at 44, 1000 bytes declared and a file of 544, 500 are counted.
    m_dataSize = data >= limit ? 0 : std::min(declared, limit - data);
}

std::string RIFFParser::readText(uint64_t from, uint64_t end) {
    // Zero-terminated text of at most 1 KiB, inside the chunk and the list.
    constexpr uint32_t longest = 1024;
    const uint64_t size = Bytes::le32(DataView::fetchExact(*this, chunkHeaderSize, from) + 4);
    const uint64_t data = from + chunkHeaderSize;
    if (data >= end || size == 0) return {};
    const uint32_t length = uint32_t(std::min<uint64_t>({size, end - data, longest}));
    const uint8_t* text = DataView::fetch(*this, length, data);
    if (!text) return {};
    std::string value(reinterpret_cast<const char*>(text), length);
    // Without a zero, find gives npos and the smaller value, the full size, leaves the text uncut.
    value.resize(std::min(value.find('\0'), value.size()));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

// The icon is parsed in place, through this parser as its view and bounded by the chunk's data.
// Width and height each keep their largest value over the icons, so 32x32 followed by 48x48
// reports 48x48.
bool RIFFParser::parseIcon(uint64_t from) {
    const uint32_t size = Bytes::le32(DataView::fetchExact(*this, chunkHeaderSize, from) + 4);
    const uint64_t data = from + chunkHeaderSize;
    ICOParser icon(this, data, data + size);
    if (icon.parse(pfAll) == prEndFound) {
        m_width = std::max(m_width, icon.getWidth());
        m_height = std::max(m_height, icon.getHeight());
    }
    return false;
}

}  // namespace FileInf
