#pragma once
// Sizes an MXF file: follows its chain of KLV packets (a 16-byte SMPTE label,
// a BER length, the value) until it breaks, and reports where the last packet
// ends. Values are never read, so a packet whose value runs past the data is
// counted in full.
//
// Results: 0 with FileType MXF whenever the footer hint (4 bytes at offset
// 48) can be read; 2 when it cannot. The view is not owned and must outlive
// the parser. One thread at a time.
#include <cstdint>

#include "fileinf/Parser.h"

namespace FileInf {

class MXFParser : public Parser {
public:
    explicit MXFParser(Utils::DataView* view);
    ~MXFParser() override;

protected:
    int doParse() override;
    void reset() override;

private:
    // Where the walk starts: the footer partition the hint names when it
    // is one, else 0.
    uint64_t findStart(uint32_t footer);

    uint64_t m_position = 0;
};

}  // namespace FileInf
