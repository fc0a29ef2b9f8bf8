#include "fileinf/MPEGPSParser.h"

#include <algorithm>
#include <climits>
#include <iomanip>

#include "fileinf/ByteRun.h"
#include "fileinf/FindPattern.h"
#include "framework/LogEntry.h"

namespace FileInf {

namespace {

constexpr uint32_t scPack = 0x1BA;
constexpr uint32_t scProgramEnd = 0x1B9;
constexpr uint32_t scSystemHeader = 0x1BB;
constexpr uint32_t scPrivateStream1 = 0x1BD;
constexpr uint32_t scPadding = 0x1BE;
constexpr uint32_t scPrivateStream2 = 0x1BF;
constexpr uint32_t scSequenceHeader = 0x1B3;

constexpr uint32_t packLimitWithoutEnd = 500;
// The longest a stream's clock references may lie apart (0.7 s at 90 kHz).
constexpr uint64_t maxClockStep = 63000;

// kbit/s by bit-rate index of the MPEG-1 audio layers (index 15 is invalid).
constexpr uint16_t layer1Rates[16] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
constexpr uint16_t layer2Rates[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr uint16_t layer3Rates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr uint32_t audioFrequencies[3] = {44100, 48000, 32000};

}  // namespace

MPEGPSParser::MPEGPSParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

MPEGPSParser::~MPEGPSParser() = default;

void MPEGPSParser::reset() {
    m_bitPosition = 0;
    m_width = m_height = 0;
    m_videoBitRate = 0;
    m_audioBitRate = m_bitRate = 0;
    m_videoChannels = m_audioChannels = 0;
    m_audioFrequency = 0;
    m_framesPerSecond = 0;
    m_packetCounts.clear();
    m_timed = false;
    m_firstPTS = m_lastPTS = 0;
    m_packsWalked = 0;
    m_lastClock = 0;
    m_systemHeader.clear();
}

float MPEGPSParser::getDuration() const {
    // 90 kHz ticks; a clock that wrapped gives no duration.
    return m_timed && m_lastPTS > m_firstPTS ? float(double(m_lastPTS - m_firstPTS) / 90000) : 0;
}

uint32_t MPEGPSParser::peekBits(uint32_t n, uint64_t skip) {
    // Only the bytes that hold the bits: a stream that ends right after its
    // last packet must not fail for want of bytes it never uses.
    const uint64_t bit = m_bitPosition + skip;
    const uint64_t byte = bit >> 3;
    const uint32_t shift = uint32_t(bit & 7);
    const uint32_t count = (shift + n + 7) >> 3;
    const uint8_t* data = getData(byte, count);
    if (!data) {
        if (byte + count > getSize()) throw DataEnded{};
        throw Utils::DataAccessError{byte, count};
    }
    uint64_t value = 0;
    for (uint32_t i = 0; i < count; ++i) value = (value << 8) | data[i];
    value >>= count * 8 - shift - n;
    return uint32_t(value & ((uint64_t(1) << n) - 1));
}

uint32_t MPEGPSParser::readBits(uint32_t n) {
    const uint32_t value = peekBits(n);
    m_bitPosition += n;
    return value;
}

uint32_t MPEGPSParser::nextStartCode() {
    // Zero bytes before a start code are stuffing: the word is read again one
    // byte further on, and a run of zeros is passed in bulk.
    uint32_t value = readBits(32);
    while (value < 0x100) {
        m_bitPosition -= 24;
        if (value == 0 && (m_bitPosition & 7) == 0) {
            const uint64_t from = m_bitPosition / 8;
            const uint64_t nonZero = Utils::skipByteRun(*this, 0, from, ~uint64_t(0));
            if (nonZero >= from + 2) m_bitPosition = (nonZero - 2) * 8;
        }
        value = readBits(32);
    }
    return value;
}

int MPEGPSParser::doParse() {
    const uint32_t packLimit = wantsEndOffset() ? INT_MAX : packLimitWithoutEnd;
    for (;;) {
        // A program: it must start with a pack.
        try {
            if (peekBits(32) != scPack) return prNotThisFormat;
            m_fileType = peekBits(4, 32) == 0x2 ? ftMPEG1 : ftMPEG2;
        } catch (const DataEnded&) {
            return prNotThisFormat;
        }
        uint32_t packs = 0;
        m_packsWalked = 0;
        m_systemHeader.clear();
        try {
            for (bool walking = true; walking;) {
                const uint32_t code = nextStartCode();
                if (code == scPack) {
                    if (parsePack() != 0) {
                        summarize();
                        return prNoEndMark;
                    }
                    if (++packs >= packLimit) break;
                    m_endOffset = m_bitPosition / 8;
                } else if (code == scProgramEnd) {
                    m_endOffset = m_bitPosition / 8;
                    walking = false;
                }
            }
        } catch (const DataEnded&) {
            summarize();
            return prNoEndMark;
        }
        summarize();
        if (!wantsEndOffset()) {
            if (wantsMetadata()) readTailTimes();
            return prEndFound;
        }

        // A further program may follow directly, after fill bytes.
        const uint64_t at = Utils::skipByteRun(*this, 0xFF, m_endOffset, ~uint64_t(0));
        const uint8_t* next = getData(at, 4);
        if (!next || next[0] != 0 || next[1] != 0 || next[2] != 1 || next[3] != 0xBA) return prEndFound;
        m_bitPosition = at * 8;
    }
}

int MPEGPSParser::parsePack() {
    const uint64_t packStart = m_bitPosition / 8 - 4;
    // A pack of the other version ('0010' MPEG-1, '01' MPEG-2) starts
    // another stream: this one ended before it.
    const bool otherVersion = (peekBits(4) == 0x2) != isMPEG1();
    if (wantsEndOffset() && m_packsWalked > 0 && otherVersion) {
        m_endOffset = packStart;
        return prNoEndMark;
    }
    const uint64_t clock = parsePackHeader();
    const bool systemHeader = nextStartCode() == scSystemHeader;
    bool otherSystem = false;
    if (systemHeader) {
        const uint32_t length = readBits(16);
        // Every system header of one stream is the same.
        const uint8_t* fields = length > 0 ? getData(m_bitPosition / 8, length) : nullptr;
        const std::string header = fields ? std::string(reinterpret_cast<const char*>(fields), length) : std::string();
        if (m_packsWalked == 0 || m_systemHeader.empty())
            m_systemHeader = header;
        else
            otherSystem = !header.empty() && header != m_systemHeader;
        skipBits(8 * uint64_t(length));
    } else {
        m_bitPosition -= 32;
    }
    // A pack whose clock goes back or leaps further on than one stream's
    // packs may lie apart, or whose system header is another's, starts
    // another stream: this one ended before it.
    const bool clockJump = clock < m_lastClock || clock - m_lastClock > maxClockStep;
    if (wantsEndOffset() && m_packsWalked > 0 && (clockJump || otherSystem)) {
        m_endOffset = packStart;
        return prNoEndMark;
    }
    m_lastClock = clock;
    ++m_packsWalked;

    for (;;) {
        // A packet that runs past the data is not whole: the end stays at the
        // previous one.
        if (m_bitPosition / 8 > getSize()) throw DataEnded{};
        m_endOffset = m_bitPosition / 8;
        const uint32_t code = nextStartCode();
        if (code == scPack || code == scProgramEnd) {
            m_bitPosition -= 32;
            return 0;
        }
        if (code == scPadding || code == scPrivateStream1) {
            ++m_packetCounts[code & 0xFF];
        } else if (code == scPrivateStream2) {
            ++m_packetCounts[code & 0xFF];
            if (wantsFileType()) {
                const uint64_t saved = m_bitPosition;
                checkPrivateStream2();
                m_bitPosition = saved;
            }
        } else if ((code >= 0x1C0 && code <= 0x1DF) || (code >= 0x1E0 && code <= 0x1EF)) {
            const bool first = ++m_packetCounts[code & 0xFF] == 1;
            if (wantsMetadata()) notePTS();
            if (wantsMetadata() && first) {
                const uint64_t saved = m_bitPosition;
                skipPESHeader();
                const int result = code <= 0x1DF ? parseAudioHeader() : parseSequenceHeader();
                if (result != 0) return result;
                m_bitPosition = saved;
            }
        } else {
            KX_LOG(Log::llDebug) << "Unhandled start code 0x" << std::hex << std::setw(8) << std::setfill('0')
                                 << code << " at 0x" << std::setw(0) << (m_bitPosition / 8 - 4);
            return prNotThisFormat;
        }
        const uint64_t packetStart = m_bitPosition / 8 - 4;
        skipPacket();
        // A pack at a sector start inside the packet's recorded length: the
        // stream was cut there and another starts.
        if (wantsEndOffset()) {
            const uint64_t next = packWithin(packetStart + 4, std::min(m_bitPosition / 8, getSize()));
            if (next != Utils::patternNotFound) {
                m_endOffset = next;
                return prNoEndMark;
            }
        }
    }
}

uint64_t MPEGPSParser::packWithin(uint64_t from, uint64_t to) {
    constexpr uint64_t sector = 512;
    for (uint64_t at = from + (sector - (from + origin()) % sector) % sector; at + 4 <= to; at += sector) {
        const uint8_t* code = getData(at, 4);
        if (code && code[0] == 0 && code[1] == 0 && code[2] == 1 && code[3] == 0xBA) return at;
    }
    return Utils::patternNotFound;
}

uint64_t MPEGPSParser::parsePackHeader() {
    // 0010 (01 from MPEG-2 on), the clock reference's bits 32..30, 29..15
    // and 14..0, each with a marker bit.
    skipBits(isMPEG1() ? 4 : 2);
    uint64_t clock = readBits(3);
    skipBits(1);
    clock = clock << 15 | readBits(15);
    skipBits(1);
    clock = clock << 15 | readBits(15);
    skipBits(1);
    if (isMPEG1()) {
        // The marker before the rate.
        skipBits(1);
        m_bitRate = readBits(22) * 400;
        skipBits(1);
    } else {
        // The clock's extension and its marker.
        skipBits(10);
        m_bitRate = readBits(22) * 400;
        skipBits(7);
        const uint32_t stuffing = readBits(3);
        skipBits(8 * stuffing);
    }
    return clock;
}

void MPEGPSParser::skipPacket() {
    const uint32_t length = peekBits(16);
    skipBits(16 + 8 * uint64_t(length));
}

void MPEGPSParser::skipPESHeader() {
    skipBits(16);  // packet length
    if (isMPEG1()) {
        while (peekBits(8) == 0xFF) skipBits(8);
        if (peekBits(2) == 0x1) skipBits(16);  // buffer scale and size
        const uint32_t marker = peekBits(4);
        if (marker == 0x2)
            skipBits(40);
        else if (marker == 0x3)
            skipBits(80);
        else if (peekBits(8) == 0x0F)
            skipBits(8);
        return;
    }
    skipBits(2 + 2 + 4);  // 10, scrambling, priority, alignment, copyright, original
    const uint32_t timeStamps = readBits(2);
    const bool clockReference = readBits(1);
    const bool rate = readBits(1);
    const bool trickMode = readBits(1);
    const bool copyInformation = readBits(1);
    const bool crc = readBits(1);
    const bool extension = readBits(1);
    // The header data length says where the payload starts: fields the walk
    // does not know and stuffing bytes (which ffmpeg writes) are stepped over.
    const uint32_t headerLength = readBits(8);
    const uint64_t payload = m_bitPosition + 8 * uint64_t(headerLength);
    if (timeStamps == 2) skipBits(40);
    if (timeStamps == 3) skipBits(80);
    if (clockReference) skipBits(48);
    if (rate) skipBits(24);
    if (trickMode) skipBits(8);
    if (copyInformation) skipBits(8);
    if (crc) skipBits(16);
    if (extension) {
        const bool privateData = readBits(1);
        const bool packHeaderField = readBits(1);
        const bool sequenceCounter = readBits(1);
        const bool buffer = readBits(1);
        skipBits(3);
        const bool extension2 = readBits(1);
        if (privateData) skipBits(128);
        if (packHeaderField) skipBits(8 * uint64_t(readBits(8)));
        if (sequenceCounter) skipBits(16);
        if (buffer) skipBits(16);
        if (extension2) {
            skipBits(1);
            skipBits(8 * uint64_t(readBits(7)));
        }
    }
    m_bitPosition = payload;
}

bool MPEGPSParser::readPTS(uint64_t& pts) {
    skipBits(16);  // packet length
    if (isMPEG1()) {
        for (int stuffing = 0; stuffing < 16 && peekBits(8) == 0xFF; ++stuffing) skipBits(8);
        if (peekBits(2) == 0x1) skipBits(16);
        const uint32_t marker = peekBits(4);
        if (marker != 0x2 && marker != 0x3) return false;
    } else {
        if (peekBits(2) != 0x2) return false;
        skipBits(8);
        if (!(readBits(2) & 2)) return false;
        skipBits(6 + 8);
    }
    // 4-bit prefix, then bits 32..30, 29..15 and 14..0, each with a marker bit.
    skipBits(4);
    const uint64_t high = readBits(3);
    if (readBits(1) != 1) return false;
    const uint64_t middle = readBits(15);
    if (readBits(1) != 1) return false;
    const uint64_t low = readBits(15);
    if (readBits(1) != 1) return false;
    pts = high << 30 | middle << 15 | low;
    return true;
}

void MPEGPSParser::notePTS() {
    const uint64_t saved = m_bitPosition;
    uint64_t pts = 0;
    bool read = false;
    try {
        read = readPTS(pts);
    } catch (const DataEnded&) {
    }
    if (read) {
        if (!m_timed || pts < m_firstPTS) m_firstPTS = pts;
        if (!m_timed || pts > m_lastPTS) m_lastPTS = pts;
        m_timed = true;
    }
    m_bitPosition = saved;
}

void MPEGPSParser::readTailTimes() {
    if (!m_timed) return;
    // The walk's own results stay as they are: only the times are taken.
    const auto counts = m_packetCounts;
    const uint64_t endOffset = m_endOffset;
    const uint32_t bitRate = m_bitRate, fileType = m_fileType;
    const uint64_t size = getSize();
    static constexpr uint8_t pack[] = {0, 0, 1, 0xBA};
    uint64_t from = size > (uint64_t(1) << 20) ? size - (uint64_t(1) << 20) : 0;
    from = std::max(from, m_bitPosition / 8);
    // A pack code inside other data leads nowhere: look for the next one.
    for (int tries = 0; tries < 64; ++tries) {
        const uint64_t at = findForward(pack, sizeof pack, from, size);
        if (at == Utils::patternNotFound) break;
        m_bitPosition = at * 8;
        // Times count only from packs read whole.
        const uint64_t firstPTS = m_firstPTS;
        uint64_t lastPTS = m_lastPTS;
        bool walked = false;
        try {
            while (nextStartCode() == scPack && parsePack() == 0) {
                walked = true;
                lastPTS = m_lastPTS;
            }
        } catch (const DataEnded&) {
        } catch (const Utils::DataAccessError&) {
        }
        m_firstPTS = firstPTS;
        m_lastPTS = lastPTS;
        if (walked) break;
        from = at + 1;
    }
    m_packetCounts = counts;
    m_endOffset = endOffset;
    m_bitRate = bitRate;
    m_fileType = fileType;
}

int MPEGPSParser::parseAudioHeader() {
    if (readBits(12) != 0xFFF) return prNotThisFormat;
    if (readBits(1) != 1) return prNotThisFormat;  // MPEG-1 audio only
    const uint32_t layer = readBits(2);
    if (layer == 0) return prNotThisFormat;
    skipBits(1);  // protection
    const uint32_t rateIndex = readBits(4);
    const uint32_t frequencyIndex = readBits(2);
    skipBits(10);
    // The header's version bit says MPEG-1 audio, whatever the stream's
    // own version: its rates come from the MPEG-1 tables.
    if (frequencyIndex < 3) m_audioFrequency = audioFrequencies[frequencyIndex];
    const uint16_t* rates = layer == 3 ? layer1Rates : layer == 2 ? layer2Rates : layer3Rates;
    m_audioBitRate = 1000u * rates[rateIndex];
    return 0;
}

int MPEGPSParser::parseSequenceHeader() {
    const uint32_t code = nextStartCode();
    if (code != scSequenceHeader) return code >= 0x100 && code <= 0x1FF ? prNotThisFormat : 0;
    m_width = readBits(12);
    m_height = readBits(12);
    skipBits(4);  // aspect ratio
    static constexpr float frameRates[9] = {0, 23.976f, 24, 25, 29.97f, 30, 50, 59.94f, 60};
    const uint32_t rateCode = readBits(4);
    if (rateCode >= 1 && rateCode <= 8) m_framesPerSecond = frameRates[rateCode];
    const uint32_t rate = readBits(18);
    m_videoBitRate = rate == 0x3FFFF ? -1 : int32_t(rate * 400);
    return 0;
}

void MPEGPSParser::checkPrivateStream2() {
    const uint32_t length = readBits(16);
    static constexpr uint8_t canon[] = {'C', 'A', 'N', 'O', 'N'};
    const uint64_t start = m_bitPosition / 8;
    const uint64_t end = start + (length < 128 ? length : 128);
    if (Utils::findPattern(*this, canon, sizeof canon, start, end) != Utils::patternNotFound) m_fileType = ftMOD;
}

void MPEGPSParser::summarize() {
    m_audioChannels = m_videoChannels = 0;
    for (const auto& [id, count] : m_packetCounts) {
        if (id >= 0xC0 && id <= 0xDF) ++m_audioChannels;
        if (id >= 0xE0 && id <= 0xEF) ++m_videoChannels;
    }
    if (m_videoBitRate == -1)
        m_videoBitRate = m_bitRate && m_audioBitRate ? int32_t(m_bitRate - m_audioBitRate) : 0;
}

}  // namespace FileInf
