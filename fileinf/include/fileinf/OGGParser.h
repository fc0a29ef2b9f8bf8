#pragma once
// Walks an Ogg stream page by page from its first page until every logical
// stream begun on the way has had its last page (or no page follows), and
// sets OGG. Returns 0 when that last page was met and every page's checksum
// holds; 1 for a stream cut short, broken off, or damaged (a page whose
// checksum fails, or bytes that are no page with the stream's pages going
// on behind them, which the walk passes); 2 when it is no Ogg stream. Pages
// are followed within 4 GiB only.
//
// With metadata asked for, the first Vorbis or Opus stream met gives the
// channels and sample rate of its identification header, the artist and
// title of its comment header, and the duration of its last granule
// position. The view is not owned. One thread at a time.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fileinf/Parser.h"

namespace FileInf {

class OGGParser : public Parser {
public:
    // Bytes of a header packet kept; comments beyond them are not read.
    static constexpr uint32_t maxHeaderPacket = 64 * 1024;

    explicit OGGParser(Utils::DataView* view);
    ~OGGParser() override;

    uint32_t getChannels() const { return m_channels; }
    uint32_t getSampleRate() const { return m_sampleRate; }
    // Seconds; 0 when no audio stream or granule position was read.
    float getDuration() const;
    const std::string& getArtist() const { return m_artist; }
    const std::string& getTitle() const { return m_title; }

protected:
    int doParse() override;
    void reset() override;

private:
    enum class Codec { None, Vorbis, Opus };

    // Collects the audio stream's first two packets from a page's body.
    void readPacketData(uint64_t offset, const uint8_t* lacing, uint32_t segments);
    // How far past bytes that are no page the walk looks for the stream's
    // next page (overwritten data: pages are at most about 64 KiB).
    static constexpr uint64_t resumeWindow = 256 * 1024;
    // The first page after `from`, within resumeWindow, of one of the `open`
    // streams and with its checksum right; ~0 when there is none.
    uint64_t nextPage(uint64_t from, const std::set<uint32_t>& open);
    // The page of `length` bytes at `at` holds its recorded checksum.
    bool pageChecksumHolds(uint64_t at, uint64_t length);
    void readIdentification(const std::vector<uint8_t>& packet);
    void readComments(const std::vector<uint8_t>& packet);

    Codec m_codec = Codec::None;
    uint32_t m_audioSerial = 0;
    std::vector<uint8_t> m_packet;  // the header packet being collected
    uint32_t m_packetIndex = 0;     // of the audio stream, counted as completed
    uint64_t m_lastGranule = 0;
    bool m_granuleSeen = false;
    uint32_t m_preSkip = 0;  // Opus samples before the audio starts
    uint32_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    std::string m_artist;
    std::string m_title;
};

}  // namespace FileInf
