#pragma once
// Flash video files: walks the tags to find where the file ends and, when
// metadata is asked for, reads the audio tags' format and the "onMetaData"
// script object.
//
// Results (FileType FLV whenever the header could be read): 2 fewer than two
// tags were walked, unless one tag was, after a sound header (version 1, 9
// to 1024 bytes) with no tag size before it and stream id 0; 1 that one tag,
// or a script tag could not be read; else 0. The end offset
// is always set: the position of the tag header where the walk ended, so for
// a complete file the file's length. The view is not owned and must outlive
// the parser. One thread at a time.
#include <cstdint>
#include <map>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

class FLVParser : public Parser {
public:
    // ECMA arrays nested deeper than this refuse the script value.
    static constexpr int maxNesting = 16;
    // A script value whose keys and texts together exceed this is refused.
    static constexpr size_t maxPropertyBytes = size_t(1) << 20;

    explicit FLVParser(Utils::DataView* view);
    ~FLVParser() override;

    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    bool isEncrypted() const { return m_encrypted; }
    uint32_t getSampleRate() const { return m_sampleRate; }
    uint32_t getChannels() const { return m_channels; }
    uint32_t getAudioBitRate() const { return m_audioBitRate; }
    uint32_t getVideoBitRate() const { return m_videoBitRate; }
    float getDuration() const { return m_duration; }
    float getFrameRate() const { return m_frameRate; }
    const std::string& getCreationDate() const { return m_creationDate; }
    // The file's size its onMetaData records (read with pfMetadata); 0 when
    // none is recorded (a file written where the muxer could not seek back).
    uint64_t getRecordedFileSize() const { return m_recordedFileSize; }

protected:
    int doParse() override;
    void reset() override;

private:
    using Properties = std::map<std::string, std::string>;
    // The readers advance `position`; false refuses the value.
    bool readString(uint64_t& position, std::string& text);
    bool readNamedValue(uint64_t& position, const std::string& prefix, Properties& properties, int depth);
    bool readValue(uint64_t& position, const std::string& key, Properties& properties, int depth);
    bool store(Properties& properties, const std::string& key, std::string value);
    void apply(const Properties& properties);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    bool m_encrypted = false;
    uint32_t m_sampleRate = 0;
    uint32_t m_channels = 0;
    uint32_t m_audioBitRate = 0;
    uint32_t m_videoBitRate = 0;
    float m_duration = 0;
    float m_frameRate = 0;
    std::string m_creationDate;
    uint64_t m_recordedFileSize = 0;
    size_t m_propertyBytes = 0;
};

}  // namespace FileInf
