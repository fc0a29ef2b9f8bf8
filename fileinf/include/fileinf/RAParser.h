#pragma once
// Stand-alone RealAudio files (2E 72 61 FD, header version 3 or 4): where the
// file ends, the audio parameters and the descriptive texts.
//
// Results: 0 with FileType RA; 2 when the data is too short for the fields
// read, or a header of a version other than 3 lacks ".ra4". The view is not
// owned and must outlive the parser. One thread at a time.
#include <cstdint>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

class RAParser : public Parser {
public:
    explicit RAParser(Utils::DataView* view);
    ~RAParser() override;

    uint32_t getChannels() const { return m_channels; }
    uint32_t getSampleRate() const { return m_sampleRate; }
    const std::string& getTitle() const { return m_title; }
    const std::string& getAuthor() const { return m_author; }
    const std::string& getCopyright() const { return m_copyright; }

protected:
    int doParse() override;
    void reset() override;

private:
    // A length byte and that many bytes, kept up to the first zero byte;
    // `position` moves past them.
    std::string readText(uint64_t& position);

    uint32_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    std::string m_title;
    std::string m_author;
    std::string m_copyright;
};

}  // namespace FileInf
