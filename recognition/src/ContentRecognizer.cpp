#include "recognition/ContentRecognizer.h"

#include <algorithm>

#include "fileinf/FindPattern.h"
#include "fileinf/SearchMemo.h"
#include "recognition/ContentTypeRecord.h"

namespace ContentRecognition {

ContentRecognizer::ContentRecognizer(Utils::DataView* view, const ContentTypeRecord& record)
    : m_view(view), m_fileType(record.fileTypes[1] == 0 ? record.fileTypes[0] : 0) {}

ContentRecognizer::~ContentRecognizer() = default;

bool ContentRecognizer::checkHeader() { return false; }

uint64_t ContentRecognizer::getFileSize() { return 0; }

uint64_t ContentRecognizer::getRecordedSpan() { return 0; }

uint64_t ContentRecognizer::findForward(const uint8_t* pattern, uint32_t length, uint64_t begin, uint64_t end) {
    return m_searchMemo ? m_searchMemo->find(*m_view, m_origin, pattern, length, begin, end)
                        : Utils::findPattern(*m_view, pattern, length, begin, end);
}

uint64_t ContentRecognizer::endNotFound(uint64_t at) {
    const uint64_t size = m_view->getSize();
    setEnd(at >= size ? FileEnd::cutShort : FileEnd::broken);
    return std::min(at, size);
}

uint64_t ContentRecognizer::endAt(uint64_t size, bool endFound) {
    if (!endFound) return endNotFound(size);
    setEnd(FileEnd::marked);
    return size;
}

uint64_t ContentRecognizer::endIfProven(uint64_t size, bool proven) {
    setEnd(proven ? FileEnd::marked : size >= m_view->getSize() ? FileEnd::cutShort : FileEnd::unproven);
    return size;
}

ResultCode ContentRecognizer::checkHeader(bool& accepted) {
    accepted = checkHeader();
    return resOK;
}

ResultCode ContentRecognizer::getFileSize(uint64_t& size) {
    size = getFileSize();
    return resOK;
}

}  // namespace ContentRecognition
