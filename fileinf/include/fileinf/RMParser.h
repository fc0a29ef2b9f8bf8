#pragma once
// RealMedia files (".RMF" and a chain of big-endian chunks): where the file
// ends, the streams, bit rate, duration and descriptive texts.
//
// Results: 0 with FileType RMV when a video stream was met, else RMA; 2 when
// the file header or a chunk body that is read cannot be read. The walk ends
// quietly at an unreadable chunk header, an unknown chunk, a chunk of size 0,
// or after the header's chunk count plus 10 chunks. The view is not owned and
// must outlive the parser. One thread at a time.
//
// The end is proven (endProven()) only where the file's own fields close it:
// one DATA chunk whose packets, walked one by one (version, length, a stream
// the MDPR chunks name, times not going back within a stream), are as many
// as it and PROP record and fill its recorded size (or, as ffmpeg writes
// them, stop 18 bytes short of it and are closed by 8 zero bytes); PROP's
// data offset, stream count and the header's chunk count agreeing where
// given; and where PROP names an index, the chain of INDX chunks from there,
// every record pointing at a key packet of its stream and time and giving
// its number, the last chunk naming no next. The file then ends with its
// index, or, without one, with the zeros that close ffmpeg's packets (the
// last packet's last byte not zero: a cut in it followed by zeros would read
// the same). Packets that merely fill their chunk prove no end: any bytes
// after a cut in the last packet fill it too. Anything walked past the end
// so proven leaves it unproven.
#include <cstdint>
#include <string>
#include <vector>

#include "fileinf/Parser.h"

namespace FileInf {

class RMParser : public Parser {
public:
    explicit RMParser(Utils::DataView* view);
    ~RMParser() override;

    uint32_t getChannels() const { return m_channels; }
    uint32_t getSampleRate() const { return m_sampleRate; }
    const std::string& getTitle() const { return m_title; }
    const std::string& getAuthor() const { return m_author; }
    const std::string& getCopyright() const { return m_copyright; }
    uint32_t getBitRate() const { return m_bitRate; }
    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    uint32_t getBitsPerPixel() const { return m_bitsPerPixel; }
    float getDuration() const { return m_duration; }
    // Whether the file's fields close it where the walk ended (see above).
    bool endProven() const { return m_provenEnd != 0 && m_provenEnd == getEndOffset(); }

protected:
    int doParse() override;
    void reset() override;

private:
    // Whether the INDX chunk at `chunk` (with `records` records for `stream`)
    // points at packets of the DATA chunk that closed, each of its stream
    // and time, in order.
    bool indexRecordsHold(uint64_t chunk, uint32_t records, uint16_t stream);
    // Just past the last whole packet of the DATA chunk at `chunk` that
    // claims `size` bytes: chunk + size when the packets fill it. Notes
    // where the chunk closes when its packets prove it.
    uint64_t dataEnd(uint64_t chunk, uint32_t size);
    // How many of the bytes at `at` (at most a packet header's less one)
    // begin a packet header that fits before `end`: a cut inside the header
    // keeps its bytes up to the cut.
    uint32_t headerPrefix(uint64_t at, uint64_t end);
    // The place among the MDPR streams of stream `number`, or -1.
    int streamIndex(uint16_t number) const;
    // Sets m_provenEnd from what the walk noted.
    void proveEnd(uint64_t chunksThroughData);
    void readMediaProperties(uint64_t chunk);
    void readContent(uint64_t chunk);

    uint32_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    std::string m_title;
    std::string m_author;
    std::string m_copyright;
    uint32_t m_bitRate = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bitsPerPixel = 0;
    float m_duration = 0;
    bool m_hasVideo = false;

    // What the walk noted for proving the end.
    uint64_t m_headerCount = 0;
    bool m_doubtful = false;  // a chunk met twice, out of place or past a bound
    bool m_propRead = false;
    uint32_t m_propPackets = 0;
    uint32_t m_indexOffset = 0;
    uint32_t m_dataOffset = 0;
    uint16_t m_propStreams = 0;
    std::vector<uint16_t> m_streams;  // MDPR stream numbers
    std::vector<uint32_t> m_lastTimes;  // per stream, the last packet's time
    bool m_streamsOverflow = false;  // more streams than are checked
    uint32_t m_dataChunks = 0;
    uint64_t m_dataAt = 0;
    uint64_t m_packetsBegin = 0;
    uint64_t m_packetsEnd = 0;
    uint32_t m_packets = 0;
    // The key packets (flag 2) the index may point at, in file order: offset,
    // number in the file, number within its stream.
    struct KeyPacket {
        uint32_t offset;
        uint32_t number;
        uint32_t numberInStream;
    };
    std::vector<KeyPacket> m_keyPackets;
    std::vector<uint32_t> m_streamPackets;  // per stream, packets walked
    bool m_keyPacketsOverflow = false;
    uint64_t m_dataClosedAt = 0;  // where the DATA chunk closed, 0 when it did not
    uint64_t m_dataEndsFile = 0;  // where ffmpeg's closing zeros end, 0 without them
    uint64_t m_nextIndex = 0;  // where the proven index chain goes on, 0 when broken
    uint64_t m_indexClosedAt = 0;  // end of the last INDX of a proven chain
    uint64_t m_provenEnd = 0;
};

}  // namespace FileInf
