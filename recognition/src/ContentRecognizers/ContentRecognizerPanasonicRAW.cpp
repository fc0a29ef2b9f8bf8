/*
 * Recognizes two TIFF-based raw types and sizes them from one shared analysis. checkHeader fills
 * m_parser and m_analyzer, and getFileSize works from them, so the header check has to run first;
 * without an analyzer the size is 0.
 */
#include "recognition/ContentRecognizers/ContentRecognizerPanasonicRAW.h"

#include "ContentRecognizers/TiffRawCheck.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerPanasonicRAW::ContentRecognizerPanasonicRAW(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiPanasonicRAW]) {}

ContentRecognizerPanasonicRAW::~ContentRecognizerPanasonicRAW() = default;

std::unique_ptr<ContentRecognizer> ContentRecognizerPanasonicRAW::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerPanasonicRAW>(view);
}


bool ContentRecognizerPanasonicRAW::checkHeader() {
    if (!analyzeTiffRaw(view(), m_parser, m_analyzer)) return false;
    const FileType type = m_analyzer->getFileType();
    return type == ftRW2 || type == ftLeicaPanasonicRAW;
}

uint64_t ContentRecognizerPanasonicRAW::getFileSize() {
    if (!m_analyzer) return 0;
    // The table record covers both accepted types, so the one actually found is set here, before
    // the branches, and a cut file carries it too.
    setFileType(m_analyzer->getFileType());
    const ContentTypeRecord& record = contentTypeTable[ctiPanasonicRAW];
    if (sizedAsType(*m_analyzer, record)) return m_analyzer->getSize();
    // Cut before its directories or data: what they name of it is kept.
    return endAsClaimed(m_parser->getSoundEnd(), record.minSize, record.maxSize);
}

}  // namespace ContentRecognition
