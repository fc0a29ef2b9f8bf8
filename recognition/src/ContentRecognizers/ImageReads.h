#pragma once
// Reads shared by the image and camera-raw recognizers.
#include <cstdint>
#include <cstring>

#include "fileinf/Bytes.h"
#include "fileinf/DataView.h"
#include "fileinf/FindPattern.h"
#include "fileinf/Parser.h"

namespace ContentRecognition::ImageReads {

using namespace FileInf::Bytes;

// length bytes at offset; throws Utils::DataAccessError{offset, length} when
// the view cannot serve them.
inline const uint8_t* read(Utils::DataView& view, uint64_t offset, uint32_t length) {
    return Utils::DataView::fetchExact(view, length, offset);
}

// The first occurrence of the pattern at or after from lying wholly before
// end, or Utils::patternNotFound.
template <size_t N>
uint64_t find(Utils::DataView& view, const char (&pattern)[N], uint64_t from, uint64_t end) {
    return Utils::findPattern(view, reinterpret_cast<const uint8_t*>(pattern), N - 1, from, end);
}

// The parser's end offset after a parse with the flags; 0 when the data is
// not the parser's format.
inline uint64_t parsedEnd(FileInf::Parser& parser, uint32_t flags) {
    return parser.parse(flags) == FileInf::Parser::prNotThisFormat ? 0 : parser.getEndOffset();
}

// One of the headers the TIFF parser takes: II*0, MM0*, IIRS, IIRO, MMOR, IIU0.
inline bool isTiffHeader(const uint8_t* head) {
    static const char headers[][4] = {{'I', 'I', 0x2A, 0}, {'M', 'M', 0, 0x2A}, {'I', 'I', 'R', 'S'},
                                      {'I', 'I', 'R', 'O'}, {'M', 'M', 'O', 'R'}, {'I', 'I', 'U', 0}};
    for (const char* header : headers)
        if (std::memcmp(head, header, 4) == 0) return true;
    return false;
}

}  // namespace ContentRecognition::ImageReads
