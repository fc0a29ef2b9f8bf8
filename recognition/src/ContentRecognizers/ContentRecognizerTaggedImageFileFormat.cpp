#include "recognition/ContentRecognizers/ContentRecognizerTaggedImageFileFormat.h"

#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerTaggedImageFileFormat::ContentRecognizerTaggedImageFileFormat(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiTaggedImageFileFormat]) {}

ContentRecognizerTaggedImageFileFormat::~ContentRecognizerTaggedImageFileFormat() = default;

std::unique_ptr<ContentRecognizer> ContentRecognizerTaggedImageFileFormat::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerTaggedImageFileFormat>(view);
}

bool ContentRecognizerTaggedImageFileFormat::checkHeader() {
    m_analyzer.reset();
    m_parser = std::make_unique<FileInf::TiffParser>(&view(), 0);
    return m_parser->parse() != 2;
}

uint64_t ContentRecognizerTaggedImageFileFormat::getFileSize() {
    // The size is computed once per recognizer, from the parse of checkHeader.
    if (m_analyzer || !m_parser) return 0;
    m_analyzer = std::make_unique<FileInf::TiffAnalyzer>(*m_parser);
    if (!m_analyzer->isValid()) return 0;
    setFileType(m_analyzer->getFileType());
    return m_analyzer->getSize();
}

}  // namespace ContentRecognition
