#include "fileinf/Parser.h"

#include <algorithm>

namespace FileInf {

Parser::Parser(Utils::DataView* view, uint64_t begin, uint64_t end)
    : SubsetDataView(view, begin, std::min(end, view->getSize())) {}

Parser::~Parser() = default;

int Parser::parse(uint32_t flags) {
    m_endOffset = 0;
    m_fileType = ftCount;
    m_parseFlags = flags;
    reset();
    try {
        return doParse();
    } catch (...) {
        // Damaged or short data ends here: the parser's callers take "not this
        // format" and go on, whatever went wrong inside.
        return prNotThisFormat;
    }
}

}  // namespace FileInf
