#pragma once
// How the parser-run recognizers size a candidate: run the format's parser
// with the recognizer's flags and take its end offset when the result is one
// they accept.
#include <cstdint>

#include "fileinf/FileTypes.h"
#include "fileinf/Parser.h"

namespace ContentRecognition {

struct ParserSize {
    uint64_t size = 0;         // 0: no file
    uint32_t fileType = ftCount;
    bool endFound = false;     // the parser met the file's end mark
};

inline ParserSize sizeByParser(FileInf::Parser& parser, uint32_t flags, bool acceptNoEndMark) {
    const int result = parser.parse(flags);
    if (result == FileInf::Parser::prNotThisFormat ||
        (result == FileInf::Parser::prNoEndMark && !acceptNoEndMark))
        return {};
    return {parser.getEndOffset(), parser.getFileType(), result == FileInf::Parser::prEndFound};
}

}  // namespace ContentRecognition
