#pragma once
// Dictation files of the DSS family (version 1 "DSS", version 2 "DS2"): the
// type, the recording time and length from the header, and the end from the
// run of 512-byte audio blocks that share their bytes 3 to 5.
//
// The view is not owned and must outlive the parser. One thread at a time.
#include <cstdint>

#include "fileinf/Parser.h"

namespace FileInf {

class DSSParser : public Parser {
public:
    // A parser over the whole view.
    explicit DSSParser(Utils::DataView* view);
    ~DSSParser() override;

    uint32_t getBitRate() const { return m_bitRate; }      // bits/s; 0 = none
    float getDuration() const { return m_duration; }       // seconds
    uint64_t getTimeStamp() const { return m_timeStamp; }  // microseconds since 1970, local fields; 0 = none

protected:
    // 0 with FileType DSS or DS2 and the end after the last block; 2 for
    // another version, a header that cannot be read, or no audio block at
    // 1024 or 1536.
    int doParse() override;
    void reset() override;

private:
    uint32_t m_bitRate = 0;
    float m_duration = 0;
    uint64_t m_timeStamp = 0;
};

}  // namespace FileInf
