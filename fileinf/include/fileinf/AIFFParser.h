#pragma once
// IFF "FORM" files: the FileType from the form type (AIFF, AIFC, 8SVX, 16SV,
// ILBM, ANIM, or IFF for any other form type of blanks, digits and capital
// letters), the end from the FORM size, and, with metadata, the sound
// parameters of the "COMM" chunk and the "AUTH" and "(c) " texts. Big-endian.
//
// The view is not owned and must outlive the parser. One thread at a time.
#include <cstdint>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

class AIFFParser : public Parser {
public:
    // A parser over the whole view.
    explicit AIFFParser(Utils::DataView* view);
    ~AIFFParser() override;

    uint32_t getChannels() const { return m_channels; }
    uint32_t getBitRate() const { return m_bitRate; }    // bits/s, derived; 0 = none
    float getDuration() const { return m_duration; }     // seconds, derived; 0 = none
    uint32_t getSampleRate() const { return m_sampleRate; }  // Hz; 0 = none or out of range
    const std::string& getAuthor() const { return m_author; }
    const std::string& getCopyright() const { return m_copyright; }

    // The 80-bit IEEE extended number at `bytes` (sign, 15-bit exponent,
    // 64-bit mantissa with an explicit integer bit).
    static double extendedToDouble(const uint8_t* bytes);

protected:
    // 2 when the header cannot be read or the form type is not one of IFF's;
    // else type and end offset (FORM size + 8, in 32 bits) are set and the
    // result is 0, or 1 when a chunk of the metadata walk cannot be read.
    int doParse() override;
    void reset() override;

private:
    void readCOMM(const uint8_t* chunk);

    uint32_t m_channels = 0;
    uint32_t m_bitRate = 0;
    float m_duration = 0;
    uint32_t m_sampleRate = 0;
    std::string m_author, m_copyright;
};

}  // namespace FileInf
