#include "recognition/ContentRecognizer.h"

#include "recognition/ContentTypeRecord.h"

namespace ContentRecognition {

ContentRecognizer::ContentRecognizer(Utils::DataView* view, const ContentTypeRecord& record)
    : m_view(view), m_fileType(record.fileTypes[1] == 0 ? record.fileTypes[0] : 0) {}

ContentRecognizer::~ContentRecognizer() = default;

bool ContentRecognizer::checkHeader() { return false; }

uint64_t ContentRecognizer::getFileSize() { return 0; }

ResultCode ContentRecognizer::checkHeader(bool& accepted) {
    accepted = checkHeader();
    return resOK;
}

ResultCode ContentRecognizer::getFileSize(uint64_t& size) {
    size = getFileSize();
    return resOK;
}

}  // namespace ContentRecognition
