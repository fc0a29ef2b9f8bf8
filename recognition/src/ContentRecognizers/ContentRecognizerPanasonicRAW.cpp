#include "recognition/ContentRecognizers/ContentRecognizerPanasonicRAW.h"


#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerPanasonicRAW::ContentRecognizerPanasonicRAW(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiPanasonicRAW]) {}

ContentRecognizerPanasonicRAW::~ContentRecognizerPanasonicRAW() = default;

std::unique_ptr<ContentRecognizer> ContentRecognizerPanasonicRAW::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerPanasonicRAW>(view);
}


bool ContentRecognizerPanasonicRAW::checkHeader() {
    m_analyzer.reset();
    m_parser = std::make_unique<FileInf::TiffParser>(&view(), 0);
    if (m_parser->parse() == 2) return false;
    m_analyzer = std::make_unique<FileInf::TiffAnalyzer>(*m_parser);
    if (!m_analyzer->isValid()) return false;
    const FileType type = m_analyzer->getFileType();
    return type == ftRW2 || type == ftLeicaPanasonicRAW;
}

uint64_t ContentRecognizerPanasonicRAW::getFileSize() {
    if (!m_analyzer) return 0;
    setFileType(m_analyzer->getFileType());
    return m_analyzer->getSize();
}

}  // namespace ContentRecognition
