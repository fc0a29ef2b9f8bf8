#pragma once
// RIFF files: the variant from the form type (AVI, WAV, RMI, CDR, ANI, WEBP,
// DLS, else plain RIFF), the end from the RIFF header, and, when metadata is
// asked for, picture size, frame rate, bit rates and audio figures from the
// chunk tree. Results: prNotThisFormat when the data does not start with
// "RIFF" or a chunk the walk reads is cut short; prNoEndMark when the walk met
// an unreadable or empty chunk header; otherwise 0.
#include <cstdint>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

class RIFFParser : public Parser {
public:
    // Lists nested deeper than this are not entered.
    static constexpr uint32_t maxListDepth = 16;

    // Over the whole view.
    explicit RIFFParser(Utils::DataView* view);

    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    uint32_t getBitRate() const { return m_bitRate; }
    uint32_t getAudioChannels() const { return m_audioChannels; }
    float getVideoFramesPerSecond() const { return m_framesPerSecond; }
    uint32_t getAudioBitRate() const { return m_audioBitRate; }
    uint32_t getAudioFrequency() const { return m_audioFrequency; }
    // Seconds: a WAV's data size at its byte rate; the longest AVI stream
    // (length times scale over rate), else the main header's frames. 0 when
    // not known.
    float getDuration() const;
    // Texts of an INFO list (IART, INAM); empty when absent.
    const std::string& getArtist() const { return m_artist; }
    const std::string& getTitle() const { return m_title; }

protected:
    int doParse() override;
    void reset() override;

private:
    // Chunks from `from` up to `end`; true when a chunk header could not be
    // read or was empty.
    bool walkChunks(uint64_t from, uint64_t end);
    bool parseList(uint64_t from, uint64_t end);
    bool parseAviHeader(uint64_t from);
    bool parseStreamHeader(uint64_t from);
    bool parseStreamFormat(uint64_t from);
    bool parseWaveFormat(uint64_t from);
    bool parseIcon(uint64_t from);
    void parseData(uint64_t from, uint64_t end);
    std::string readText(uint64_t from, uint64_t end);

    uint32_t m_depth = 0;
    std::string m_streamType;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bitRate = 0;
    uint32_t m_audioBitRate = 0;
    uint32_t m_audioChannels = 0;
    uint32_t m_audioFrequency = 0;
    float m_framesPerSecond = 0;
    uint32_t m_byteRate = 0;       // WAV format chunk, bytes per second
    uint64_t m_dataSize = 0;       // WAV data chunk
    uint64_t m_totalFrames = 0;    // AVI main header
    double m_streamSeconds = 0;    // longest AVI stream
    std::string m_artist;
    std::string m_title;
};

}  // namespace FileInf
