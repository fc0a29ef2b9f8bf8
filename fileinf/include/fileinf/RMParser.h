#pragma once
// RealMedia files (".RMF" and a chain of big-endian chunks): where the file
// ends, the streams, bit rate, duration and descriptive texts.
//
// Results: 0 with FileType RMV when a video stream was met, else RMA; 2 when
// the file header or a chunk body that is read cannot be read. The walk ends
// quietly at an unreadable chunk header, an unknown chunk, a chunk of size 0,
// or after the header's chunk count plus 10 chunks. The view is not owned and
// must outlive the parser. One thread at a time.
#include <cstdint>
#include <string>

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
    // Whether the walk ended right after the last index chunk (the one naming
    // no next), its records pointing back into the file.
    bool endsWithLastIndex() const { return m_lastIndexEnd != 0 && m_lastIndexEnd == getEndOffset(); }

protected:
    int doParse() override;
    void reset() override;

private:
    bool indexRecordsHold(uint64_t at, uint32_t records, uint64_t limit);
    // Just past the last whole packet of the DATA chunk at `chunk` that
    // claims `size` bytes: chunk + size when the packets fill it.
    uint64_t dataEnd(uint64_t chunk, uint32_t size);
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
    uint64_t m_lastIndexEnd = 0;
};

}  // namespace FileInf
