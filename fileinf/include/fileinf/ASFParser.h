#pragma once
// Walks a Windows Media (ASF) file: the Header Object's sub-objects for the
// stream kinds and metadata, then the top-level objects for where the file
// ends.
//
// Results: 0 the Header Object was walked and every object in it was known;
// 1 the walk met an unknown GUID, an object too small to hold its own header,
// a size that wraps, or unreadable data (what was collected before stands);
// 2 the first 30 bytes cannot be read or do not begin with a known GUID. The
// view is not owned and must outlive the parser. One thread at a time.
#include <cstdint>
#include <set>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

// A GUID as stored in ASF: the first three groups little-endian, the last
// eight bytes as written.
struct ASFGuid {
    uint8_t bytes[16];
};

// True when the 16 bytes equal one of the GUIDs the ASF format defines.
bool isKnownASFGuid(const uint8_t* bytes);

class ASFParser : public Parser {
public:
    explicit ASFParser(Utils::DataView* view);
    ~ASFParser() override;

    const std::string& getTitle() const { return m_title; }
    const std::string& getAuthor() const { return m_author; }
    const std::string& getCopyright() const { return m_copyright; }
    const std::string& getDescription() const { return m_description; }
    const std::set<uint32_t>& getVideoStreams() const { return m_videoStreams; }
    const std::set<uint32_t>& getAudioStreams() const { return m_audioStreams; }
    uint32_t getMaxBitRate() const { return m_maxBitRate; }
    // Play duration in seconds, to a tenth.
    float getDuration() const { return m_duration; }
    // Creation date, microseconds since 1970-01-01 UTC; 0 = none.
    uint64_t getTimeStamp() const { return m_timeStamp; }
    bool isEncrypted() const { return m_encrypted; }
    uint32_t getAudioBitRate() const { return m_audioBitRate; }
    uint32_t getVideoBitRate() const { return m_videoBitRate; }
    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    uint32_t getBitsPerPixel() const { return m_bitsPerPixel; }
    uint32_t getAudioChannels() const { return m_audioChannels; }
    uint32_t getHorizontalPixelsPerMeter() const { return m_horizontalPixelsPerMeter; }
    uint32_t getVerticalPixelsPerMeter() const { return m_verticalPixelsPerMeter; }

    // The file's size its File Properties object records (0: none, or a
    // broadcast that leaves it unset).
    uint64_t getRecordedSize() const { return m_recordedSize; }
    // Whether the walk of the end offset ended with the Data Object, whose
    // packets it steps over unchecked (no index follows them).
    bool endsWithDataObject() const { return m_endsWithData; }
    // Whether the walk of the end offset ended with an index whose entries
    // hold: a simple index or an index object as long as its counts make it,
    // each entry naming a packet (or a packet's offset) inside the Data
    // Object. Any other last object proves nothing of where the file ends.
    bool endsWithCheckedIndex() const { return m_endsWithCheckedIndex; }

protected:
    int doParse() override;
    void reset() override;

private:
    void readFileProperties(uint64_t at);
    void readStreamProperties(uint64_t at);
    void readContentDescription(uint64_t at);
    void readStreamBitrates(uint64_t at);
    void noteTopLevelObject(const uint8_t* object, uint64_t at, uint64_t next);
    bool isSimpleIndexHeld(uint64_t at, uint64_t size);
    bool isIndexHeld(uint64_t at, uint64_t size);

    std::string m_title;
    std::string m_author;
    std::string m_copyright;
    std::string m_description;
    std::set<uint32_t> m_videoStreams;
    std::set<uint32_t> m_audioStreams;
    uint32_t m_maxBitRate = 0;
    float m_duration = 0;
    uint64_t m_timeStamp = 0;
    uint64_t m_recordedSize = 0;
    bool m_endsWithData = false;
    bool m_endsWithCheckedIndex = false;
    // The file id of the File Properties object, and the Data Object's
    // packet count and bytes of packets, for the check of an index.
    uint8_t m_fileId[16] = {};
    uint64_t m_dataPackets = 0;
    uint64_t m_dataBytes = 0;
    bool m_encrypted = false;
    uint32_t m_audioBitRate = 0;
    uint32_t m_videoBitRate = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bitsPerPixel = 0;
    uint32_t m_audioChannels = 0;
    uint32_t m_horizontalPixelsPerMeter = 0;
    uint32_t m_verticalPixelsPerMeter = 0;
};

}  // namespace FileInf
