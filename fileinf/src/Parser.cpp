#include "fileinf/Parser.h"

#include <algorithm>

#include "fileinf/FindPattern.h"
#include "fileinf/SearchMemo.h"

namespace FileInf {

Parser::Parser(Utils::DataView* view, uint64_t begin, uint64_t end)
    : SubsetDataView(view, begin, std::min(end, view->getSize())) {}

Parser::~Parser() = default;

uint64_t Parser::findForward(const uint8_t* pattern, uint32_t length, uint64_t begin, uint64_t end) {
    return m_memo ? m_memo->find(*this, m_origin, pattern, length, begin, end)
                  : Utils::findPattern(*this, pattern, length, begin, end);
}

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
