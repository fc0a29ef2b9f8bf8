#pragma once
// Walks an MPEG-1 or MPEG-2 program stream pack by pack and packet by packet,
// at bit level, to find where it ends, to tell MPEG-1 from MPEG-2 (and the
// camcorder MOD variant) and to collect picture size, frame rate, bit rates,
// audio sampling frequency and the number of audio and video streams.
//
// Results: 0 the walk ended at a program end code or at the pack limit (500
// packs unless the end offset is asked for); 1 it stopped at a unit it does
// not take, or the data ended (the end offset is then the end of the last
// packet that lies wholly inside the data); 2 the data does not start with a
// pack. The view is not owned and must outlive the parser. One thread at a
// time.
#include <cstdint>
#include <map>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

class MPEGPSParser : public Parser {
public:
    explicit MPEGPSParser(Utils::DataView* view);
    ~MPEGPSParser() override;

    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    // Program mux rate of the last pack header, bits per second.
    uint32_t getBitRate() const { return m_bitRate; }
    uint32_t getVideoChannels() const { return m_videoChannels; }
    uint32_t getAudioChannels() const { return m_audioChannels; }
    // A variable rate becomes mux rate minus audio rate at the end of the walk.
    int32_t getVideoBitRate() const { return m_videoBitRate; }
    float getVideoFramesPerSecond() const { return m_framesPerSecond; }
    uint32_t getAudioBitRate() const { return m_audioBitRate; }
    uint32_t getAudioFrequency() const { return m_audioFrequency; }
    // Seconds from the lowest presentation time of the walk to the highest
    // in the last packs of the data (read when metadata is asked for); 0
    // when either is missing.
    float getDuration() const;
    // Packets seen per stream id (0xBD, 0xBE, 0xBF, audio and video ids).
    const std::map<uint32_t, uint32_t>& getPacketCounts() const { return m_packetCounts; }

protected:
    int doParse() override;
    void reset() override;

private:
    // The data ended inside a unit: the walk stops with result 1.
    struct DataEnded {};

    // n (at most 32) bits at bitPosition + skip, most significant first.
    uint32_t peekBits(uint32_t n, uint64_t skip = 0);
    uint32_t readBits(uint32_t n);
    void skipBits(uint64_t n) { m_bitPosition += n; }
    uint32_t nextStartCode();
    // A pack from its header on; with the end-offset flag, 1 where another
    // stream starts (the end offset is then there): a pack of the other
    // version, with a clock behind the last pack's or more than 0.7 s ahead
    // of it (the most the standard lets them lie apart), or with a system
    // header unlike the stream's first, or a pack at a sector start inside a
    // packet's recorded length.
    int parsePack();
    // Returns the pack's clock reference (its 33-bit base).
    uint64_t parsePackHeader();
    // The first pack start code at a sector start of the medium (the range's
    // origin counted) in [from, to); patternNotFound when none.
    uint64_t packWithin(uint64_t from, uint64_t to);
    void skipPacket();
    void skipPESHeader();
    // The PES packet's presentation time, read from its length field on;
    // false when it has none.
    bool readPTS(uint64_t& pts);
    void notePTS();
    // Walks packs from the last megabyte of the data for their times.
    void readTailTimes();
    int parseAudioHeader();
    int parseSequenceHeader();
    void checkPrivateStream2();
    void summarize();
    bool isMPEG1() const { return m_fileType == ftMPEG1; }

    uint64_t m_bitPosition = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int32_t m_videoBitRate = 0;
    uint32_t m_audioBitRate = 0;
    uint32_t m_bitRate = 0;
    uint32_t m_videoChannels = 0;
    uint32_t m_audioChannels = 0;
    uint32_t m_audioFrequency = 0;
    float m_framesPerSecond = 0;
    std::map<uint32_t, uint32_t> m_packetCounts;
    bool m_timed = false;  // a presentation time was read
    uint64_t m_firstPTS = 0;
    uint64_t m_lastPTS = 0;
    uint32_t m_packsWalked = 0;  // of the program being walked
    uint64_t m_lastClock = 0;    // of the last pack walked
    std::string m_systemHeader;  // the fields of the program's first system header
};

}  // namespace FileInf
