#include "fileinf/MP3Parser.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Bytes.h"
#include "TrailingTags.h"

namespace FileInf {

namespace {

// Version field of h1: 0 MPEG 2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1.
constexpr uint8_t versionMPEG1 = 3;
// Layer field of h1: 1 Layer III, 2 Layer II, 3 Layer I.
constexpr uint8_t layerIII = 1, layerI = 3;

// kbit/s by bit-rate index 0 to 14.
const uint16_t bitRatesMPEG1[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // Layer III
};
const uint16_t bitRatesMPEG2[2][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layers II and III
};
// Hz by version field and sample-rate index.
const uint32_t sampleRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

}  // namespace

MP3Parser::MP3Parser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

MP3Parser::~MP3Parser() = default;

void MP3Parser::reset() {
    m_channels = 0;
    m_bitRate = 0;
    m_sampleRate = 0;
    m_samplesPerFrame = 0;
    m_id3.reset();
}

bool MP3Parser::acceptHeader(const uint8_t* h, Frame& frame) const {
    // The bit-rate index and the padding bit may change from frame to frame,
    // and so may the mid/side stereo bit of joint stereo. An encoder's header
    // frame may differ from the audio after it in channel mode and flags:
    // only version, layer and sample rate must match it.
    if (m_frameCount == 1 && m_infoFrame) {
        if ((h[1] & 0x1E) != (m_lastHeader[1] & 0x1E) || (h[2] & 0x0C) != (m_lastHeader[2] & 0x0C)) return false;
    } else if (m_frameCount > 0 && (h[1] != m_lastHeader[1] || (h[2] & 0x0D) != (m_lastHeader[2] & 0x0D) ||
                                    (h[3] & ~0x20) != (m_lastHeader[3] & ~0x20))) {
        return false;
    }
    return decodeHeader(h, frame);
}

bool MP3Parser::decodeHeader(const uint8_t* h, Frame& frame) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    const uint8_t version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3;
    const uint8_t bitRateIndex = h[2] >> 4, sampleRateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitRateIndex == 0 || bitRateIndex == 15 || sampleRateIndex == 3 ||
        (h[3] & 3) == 2)
        return false;
    const uint32_t kbits = version == versionMPEG1 ? bitRatesMPEG1[3 - layer][bitRateIndex]
                                                   : bitRatesMPEG2[layer == layerI ? 0 : 1][bitRateIndex];
    frame.sampleRate = sampleRates[version][sampleRateIndex];
    frame.bitRate = kbits * 1000;
    if (frame.sampleRate == 0 || frame.bitRate == 0) return false;
    const uint32_t padding = (h[2] >> 1) & 1;
    if (layer == layerI)
        frame.length = (12 * frame.bitRate / frame.sampleRate + padding) * 4;
    else if (version != versionMPEG1 && layer == layerIII)
        frame.length = 72 * frame.bitRate / frame.sampleRate + padding;
    else
        frame.length = 144 * frame.bitRate / frame.sampleRate + padding;
    return true;
}

void MP3Parser::readInfoFrame(uint64_t at, const uint8_t* h) {
    m_infoFrame = false;
    m_declaredFrames = 0;
    // "Xing" or "Info" right after the side information, then 32-bit flags
    // (big-endian; bit 0: a frame count follows) and the count. "VBRI" 32
    // bytes after the header: version, delay and quality (2 bytes each), the
    // byte count and the frame count (4 bytes each).
    const bool mpeg1 = ((h[1] >> 3) & 3) == versionMPEG1, mono = (h[3] >> 6) == 3, crc = !(h[1] & 1);
    const uint64_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const uint64_t xingAt = at + 4 + (crc ? 2 : 0) + sideInfo, vbriAt = at + 36;
    const uint8_t* tag = fetch(*this, 4, xingAt);
    if (tag && (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0)) {
        m_infoFrame = true;
        if (const uint8_t* counts = fetch(*this, 8, xingAt + 4); counts && (counts[3] & 1))
            m_declaredFrames = Bytes::be32(counts + 4);
        return;
    }
    tag = fetch(*this, 4, vbriAt);
    if (tag && std::memcmp(tag, "VBRI", 4) == 0) {
        m_infoFrame = true;
        if (const uint8_t* count = fetch(*this, 4, vbriAt + 14)) m_declaredFrames = Bytes::be32(count);
    }
}

bool MP3Parser::walkMatchesDeclaredCount() const {
    // Encoders count the audio frames after their header frame. Noise does
    // not make a header frame whose count the walk then meets exactly.
    return m_infoFrame && m_declaredFrames > 0 && m_frameCount - 1 == m_declaredFrames;
}

bool MP3Parser::frameStep() {
    Frame frame;
    const uint8_t* h = fetch(*this, 4, m_position);
    if (!h) return false;
    uint64_t at = m_position;
    if (!acceptHeader(h, frame)) {
        // Resynchronise: a little back, then a little forward.
        static const int64_t shifts[] = {-1, -2, 1, 2, 3};
        bool accepted = false;
        for (int64_t shift : shifts) {
            if (shift < 0 && m_position <= 2) continue;
            at = m_position + shift;
            h = fetch(*this, 4, at);
            if (!h) return false;
            if (acceptHeader(h, frame)) {
                accepted = true;
                break;
            }
        }
        if (!accepted) return false;
        m_resynced = true;
    }
    // A walk that does not move forward ends (frames are at least 24 bytes
    // long, so this only guards the arithmetic).
    if (at + frame.length <= m_position) return false;
    // h points into the view: keep it before the next read.
    uint8_t header[4];
    std::memcpy(header, h, 4);
    // An encoder's header frame opens another stream: this one ended before it.
    if (m_frameCount > 0 && opensStream(at)) return false;
    std::memcpy(m_lastHeader, header, 4);
    if (m_frameCount == 0) {
        m_firstFrameAt = at;
        m_sampleRate = frame.sampleRate;
        m_channels = (m_lastHeader[3] >> 6) == 3 ? 1 : 2;
        const uint8_t version = (m_lastHeader[1] >> 3) & 3, layer = (m_lastHeader[1] >> 1) & 3;
        m_samplesPerFrame = layer == layerI ? 384 : layer == layerIII && version != versionMPEG1 ? 576 : 1152;
        readInfoFrame(at, m_lastHeader);
    }
    m_bitRate = std::max(m_bitRate, frame.bitRate);
    ++m_frameCount;
    m_position = at + frame.length;
    return true;
}

bool MP3Parser::readTag() { return readTagAt(*this, m_position, m_parseFlags, m_id3); }

int MP3Parser::doParse() {
    std::memset(m_lastHeader, 0, sizeof m_lastHeader);
    m_frameCount = 0;
    m_position = 0;
    m_walkEnd = 0;
    m_infoFrame = false;
    m_declaredFrames = 0;
    m_shortWalk = false;
    m_cutByNext = false;
    m_headless = false;
    m_countOverrun = false;
    m_firstFrameAt = 0;
    m_resumeAt = 0;
    m_resynced = false;
    const uint8_t* magic = fetchExact(*this, 3, 0);
    if (std::memcmp(magic, "ID3", 3) == 0 && !readTag()) return prNotThisFormat;
    const bool tagged = m_position > 0;

    // The stream ends where its frames stop following each other: bytes that
    // are no frame end it, whatever its header frame counts.
    uint64_t lastStart = m_position;
    uint64_t countEnd = 0, countLastStart = 0;
    for (;;) {
        const uint64_t before = m_position;
        if (!frameStep()) break;
        lastStart = before;
        if (walkMatchesDeclaredCount()) {
            countEnd = m_position;
            countLastStart = before;
        }
    }
    // Frames like its own running on past its count are another stream's,
    // written right behind it.
    if (countEnd != 0 && !walkMatchesDeclaredCount() &&
        endAtCount(countEnd, m_frameCount - 1 - m_declaredFrames))
        lastStart = countLastStart;
    const uint64_t walkEnd = m_position;
    m_walkEnd = walkEnd;
    // The last frame's recorded length may run past a cut into the next
    // file: where another stream starts inside it, this one ends.
    const uint64_t nextAt = m_frameCount > 0 ? nextStreamWithin(lastStart + 1, walkEnd) : walkEnd;
    if (nextAt < walkEnd) {
        m_cutByNext = true;
        m_walkEnd = m_position = nextAt;
    }
    if (m_frameCount < minimumFrames && !walkMatchesDeclaredCount()) {
        // A stream that says it runs on keeps the frames it still holds; so
        // does a bare one (no tag, no header frame: a cut or short file) whose
        // frames follow each other exactly from a stream's first frame.
        const bool runsOn = tagged || (m_infoFrame && m_declaredFrames + 1 > m_frameCount);
        const bool bareStream = !tagged && !m_infoFrame && !m_resynced && firstFrameOpensStream();
        if (!(runsOn || bareStream) || m_frameCount < minimumCutFrames) return prNotThisFormat;
        m_shortWalk = true;
        m_fileType = ftMP3;
        // The last frame may run past the data.
        if (m_cutByNext) {
            m_endOffset = nextAt;
        } else {
            // Its closing tags are its own, though they prove nothing here.
            uint64_t tagsEnd = walkEnd;
            finishStream(*this, lastStart, walkEnd, m_parseFlags | pfEndOffset, m_id3, m_position, tagsEnd);
            m_endOffset = tagsEnd > walkEnd ? tagsEnd : std::min(cutHeaderEnd(walkEnd), getSize());
        }
        if (!m_nested) m_resumeAt = m_cutByNext ? resumeAfter(nextAt, nextAt) : resumeAfter(m_endOffset);
        return prNoEndMark;
    }

    m_fileType = ftMP3;
    if (m_cutByNext) {
        m_endOffset = nextAt;
        // The frames behind the stream that cut it may be this one's.
        if (!m_nested) m_resumeAt = resumeAfter(nextAt, nextAt);
        return prNoEndMark;
    }
    m_headless = !tagged && !m_infoFrame && !firstFrameOpensStream();
    const int result = finishStream(*this, lastStart, walkEnd, m_parseFlags, m_id3, m_position, m_endOffset);
    // Nothing after the frames proves their end: they may have been cut in
    // the next one's header.
    if (m_endOffset == walkEnd && !walkMatchesDeclaredCount()) m_walkEnd = m_endOffset = cutHeaderEnd(walkEnd);
    if (m_resumeAt == 0 && !isEndConfirmed() && !m_nested) m_resumeAt = resumeAfter(m_endOffset);
    return result;
}

bool MP3Parser::endAtCount(uint64_t countEnd, uint32_t overrun) {
    // The frames past the count must make a stream the type is matched as,
    // or they would be in no find: else the walk keeps them, its count
    // unproven.
    m_countOverrun = true;
    const uint64_t firstAt = m_firstFrameAt;
    m_firstFrameAt = countEnd;
    const bool opensStream = firstFrameOpensStream();
    m_firstFrameAt = firstAt;
    if (overrun < minimumFrames && !(overrun >= minimumCutFrames && opensStream)) return false;
    m_frameCount = m_declaredFrames + 1;
    m_position = countEnd;
    m_resumeAt = countEnd;
    // Whole only where its encoder's checksum tells the audio is its own: a
    // cut stream and the next one of the same settings meet counts too.
    m_countOverrun = !musicChecksumHolds(countEnd);
    return true;
}

bool MP3Parser::musicChecksumHolds(uint64_t countEnd) {
    const uint8_t* h = fetch(*this, 4, m_firstFrameAt);
    if (!h) return false;
    uint8_t header[4];
    std::memcpy(header, h, 4);
    Frame infoFrame;
    if (!decodeHeader(header, infoFrame)) return false;
    // The encoder's tag (LAME's layout, which other encoders follow) after
    // the Xing fields the flags name: its music length (the header frame and
    // the audio) at 28, the CRC-16 of the audio at 32.
    const bool mpeg1 = ((header[1] >> 3) & 3) == versionMPEG1, mono = (header[3] >> 6) == 3, crc = !(header[1] & 1);
    const uint64_t xingAt = m_firstFrameAt + 4 + (crc ? 2 : 0) + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const uint8_t* xing = fetch(*this, 8, xingAt);
    if (!xing || (std::memcmp(xing, "Xing", 4) != 0 && std::memcmp(xing, "Info", 4) != 0)) return false;
    const uint32_t flags = Bytes::be32(xing + 4);
    const uint64_t tagAt = xingAt + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    const uint8_t* tag = fetch(*this, 36, tagAt);
    if (!tag) return false;
    const uint64_t musicLength = Bytes::be32(tag + 28);
    const uint16_t recorded = Bytes::be16(tag + 32);
    if (musicLength == 0 || m_firstFrameAt + musicLength != countEnd) return false;
    // CRC-16 (polynomial 0x8005, reflected, from 0) of the audio frames.
    uint16_t sum = 0;
    const uint32_t piece = std::min<uint32_t>(getMaxDataLength(), 64 * 1024);
    for (uint64_t at = m_firstFrameAt + infoFrame.length; at < countEnd;) {
        const uint32_t length = uint32_t(std::min<uint64_t>(piece, countEnd - at));
        const uint8_t* bytes = fetch(*this, length, at);
        if (!bytes) return false;
        for (uint32_t i = 0; i < length; ++i) {
            sum ^= bytes[i];
            for (int bit = 0; bit < 8; ++bit) sum = (sum & 1) ? uint16_t((sum >> 1) ^ 0xA001) : uint16_t(sum >> 1);
        }
        at += length;
    }
    return sum == recorded;
}

uint64_t MP3Parser::cutHeaderEnd(uint64_t walkEnd) {
    // Another stream's first frame or tag is no header of this one.
    if (streamStartsAt(walkEnd)) return walkEnd;
    // The fields a next header shares with the last, byte by byte (the bit
    // rate, padding and mid/side bits may change).
    const uint8_t expected[3] = {0xFF, m_lastHeader[1], uint8_t(m_lastHeader[2] & 0x0D)};
    const uint8_t masks[3] = {0xFF, 0xFF, 0x0D};
    uint64_t end = walkEnd;
    for (int i = 0; i < 3; ++i, ++end) {
        const uint8_t* b = fetch(*this, 1, end);
        if (!b || (b[0] & masks[i]) != expected[i]) break;
        if (i == 2 && ((b[0] >> 4) == 0 || (b[0] >> 4) == 15)) break;
    }
    return end;
}

bool MP3Parser::firstFrameOpensStream() {
    const uint8_t* h = fetch(*this, 8, m_firstFrameAt);
    if (!h) return false;
    const uint8_t version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3;
    if (layer != layerIII) return true;
    // Layer III: the side information (after the CRC, if any) opens with
    // main_data_begin (9 bits in MPEG-1, else 8), how far back the frame's
    // data starts in the frames before it. A stream's first has none before it.
    const uint8_t* side = h + ((h[1] & 1) ? 4 : 6);
    return side[0] == 0 && (version != versionMPEG1 || (side[1] & 0x80) == 0);
}

bool MP3Parser::streamStartsAt(uint64_t at) {
    const uint8_t* b = fetch(*this, 10, at);
    if (!b) return false;
    if (std::memcmp(b, "ID3", 3) == 0) {
        // A tag's header: major version 2 to 4, a revision, a size of four
        // 7-bit bytes.
        return b[3] >= 2 && b[3] <= 4 && b[4] != 0xFF && (b[6] | b[7] | b[8] | b[9]) < 0x80;
    }
    // A run of frames that agree in version, layer and sample rate (the
    // first may be an encoder's header frame). Noise does not give such a run.
    constexpr uint32_t runLength = 4;
    uint8_t first[4] = {};
    for (uint32_t i = 0; i < runLength; ++i) {
        Frame frame;
        const uint8_t* h = fetch(*this, 4, at);
        if (!h || !decodeHeader(h, frame)) return false;
        if (i == 0)
            std::memcpy(first, h, 4);
        else if ((h[1] & 0x1E) != (first[1] & 0x1E) || (h[2] & 0x0C) != (first[2] & 0x0C))
            return false;
        at += frame.length;
    }
    return true;
}

uint64_t MP3Parser::nextStreamWithin(uint64_t from, uint64_t to) {
    // The last frame may also run past the data.
    const uint64_t end = std::min(to, getSize());
    if (from >= end) return to;
    const uint32_t length = uint32_t(end - from);
    const uint8_t* bytes = fetch(*this, length, from);
    if (!bytes) return to;
    std::vector<uint64_t> candidates;
    for (uint32_t i = 0; i < length; ++i)
        if ((bytes[i] == 0xFF && i + 1 < length && (bytes[i + 1] & 0xE0) == 0xE0) || bytes[i] == 'I')
            candidates.push_back(from + i);
    // `bytes` is not used past here: the checks read the view.
    for (const uint64_t at : candidates)
        if (streamStartsAt(at)) return at;
    return to;
}

bool MP3Parser::framesRunFrom(uint64_t at, uint32_t runLength) {
    for (uint32_t i = 0; i < runLength; ++i) {
        Frame frame;
        const uint8_t* h = fetch(*this, 4, at);
        if (!h || !acceptHeader(h, frame)) return false;
        at += frame.length;
    }
    return true;
}

uint64_t MP3Parser::resumeAfter(uint64_t from, uint64_t other) {
    // A few files between: each walked to its end, the search goes on there.
    constexpr int maxFilesPassed = 4;
    for (int passed = 0; passed <= maxFilesPassed; ++passed) {
        if (other != 0) {
            const uint64_t end = streamEndFrom(other);
            if (end <= from) return 0;
            from = end;
            other = 0;
        }
        if (const uint64_t at = resumeWithin(from, other); at != 0 || other == 0) return at;
    }
    return 0;
}

uint64_t MP3Parser::streamEndFrom(uint64_t at) {
    if (at >= getSize()) return 0;
    Utils::SubsetDataView rest(this, at, getSize());
    MP3Parser stream(&rest);
    stream.m_nested = true;
    if (stream.parse(pfEndOffset) == prNotThisFormat) return 0;
    return at + stream.getEndOffset();
}

uint64_t MP3Parser::resumeWithin(uint64_t from, uint64_t& other) {
    other = 0;
    if (m_frameCount == 0 || from >= getSize()) return 0;
    // A closing tag right where the search starts ends the stream before it.
    if (const uint8_t* tag = fetch(*this, 3, from); tag && std::memcmp(tag, "TAG", 3) == 0) from += 128;
    // Frames like the walk's: the same second header byte behind 0xFF, then
    // a run of them. Noise does not give such a run.
    constexpr uint32_t runLength = 8;
    constexpr uint32_t piece = 4096;
    const uint64_t end = std::min(getSize(), from + resumeWindow);
    for (uint64_t start = from; start + 1 < end; start += piece) {
        const uint32_t length = uint32_t(std::min<uint64_t>(piece + 1, end - start));
        const uint8_t* bytes = fetch(*this, length, start);
        if (!bytes) return 0;
        std::vector<uint64_t> candidates;
        for (uint32_t i = 0; i + 1 < length; ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == m_lastHeader[1]) candidates.push_back(start + i);
        // `bytes` is not used past here: the runs read the view.
        for (const uint64_t at : candidates) {
            if (!framesRunFrom(at, runLength)) continue;
            // A run that opens with an encoder's header frame, or a tag in
            // the bytes passed over, is another file's, found from its start:
            // the search goes on behind it.
            if (opensStream(at)) {
                other = tagBetween(from, at) ? tagStartBetween(from, at) : at;
                return 0;
            }
            if (tagBetween(from, at)) {
                other = tagStartBetween(from, at);
                return 0;
            }
            return at;
        }
    }
    return 0;
}

bool MP3Parser::tagBetween(uint64_t from, uint64_t to) {
    static const uint8_t id3[3] = {'I', 'D', '3'}, tag[3] = {'T', 'A', 'G'};
    return findForward(id3, 3, from, to) != Utils::patternNotFound ||
           findForward(tag, 3, from, to) != Utils::patternNotFound;
}

uint64_t MP3Parser::tagStartBetween(uint64_t from, uint64_t to) {
    static const uint8_t id3[3] = {'I', 'D', '3'};
    for (uint64_t at = findForward(id3, 3, from, to); at != Utils::patternNotFound; at = findForward(id3, 3, at + 1, to))
        if (streamStartsAt(at)) return at;
    // Only a closing tag: the file that it closes starts where the search did.
    return streamStartsAt(from) ? from : 0;
}

bool MP3Parser::opensStream(uint64_t at) {
    const uint8_t* h = fetch(*this, 4, at);
    if (!h) return false;
    uint8_t header[4];
    std::memcpy(header, h, 4);
    // readInfoFrame sets the walk's own header-frame fields: kept aside.
    const bool infoFrame = m_infoFrame;
    const uint32_t declared = m_declaredFrames;
    readInfoFrame(at, header);
    const bool opens = m_infoFrame;
    m_infoFrame = infoFrame;
    m_declaredFrames = declared;
    return opens;
}

float MP3Parser::getDuration() const {
    if (m_frameCount == 0 || m_sampleRate == 0) return m_id3 ? m_id3->getDuration() : 0;
    // The frames walked, not a count read from the data: a cut stream lasts
    // as long as the audio it still holds.
    const uint64_t audioFrames = m_frameCount - (m_infoFrame ? 1 : 0);
    return float(double(audioFrames) * m_samplesPerFrame / m_sampleRate);
}
uint64_t MP3Parser::getTimeStamp() const { return m_id3 ? m_id3->getTimeStamp() : 0; }
std::string MP3Parser::getTitle() const { return m_id3 ? m_id3->getTitle() : std::string(); }
std::string MP3Parser::getArtist() const { return m_id3 ? m_id3->getArtist() : std::string(); }
std::string MP3Parser::getAlbum() const { return m_id3 ? m_id3->getAlbum() : std::string(); }
std::string MP3Parser::getGenre() const { return m_id3 ? m_id3->getGenre() : std::string(); }
std::string MP3Parser::getCopyright() const { return m_id3 ? m_id3->getCopyright() : std::string(); }
std::string MP3Parser::getOriginalFileName() const { return m_id3 ? m_id3->getOriginalFileName() : std::string(); }
int32_t MP3Parser::getTrackNumber() const { return m_id3 ? m_id3->getTrackNumber() : 0; }

}  // namespace FileInf
