#include "recognition/ContentRecognizers/ContentRecognizerOlympusORF.h"

#include "ContentRecognizers/ImageReads.h"
#include "ContentRecognizers/TiffRawCheck.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerOlympusORF::ContentRecognizerOlympusORF(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiOlympusORF]) {}

ContentRecognizerOlympusORF::~ContentRecognizerOlympusORF() = default;

std::unique_ptr<ContentRecognizer> ContentRecognizerOlympusORF::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerOlympusORF>(view);
}

// The signature "MM" alone matches one block in 65536 of any data; only a
// header the TIFF parser takes can lead anywhere.
bool ContentRecognizerOlympusORF::preFilter(const uint8_t* head) { return ImageReads::isTiffHeader(head); }

bool ContentRecognizerOlympusORF::checkHeader() {
    if (!analyzeTiffRaw(view(), m_parser, m_analyzer)) return false;
    const FileType type = m_analyzer->getFileType();
    return type == ftORF;
}

uint64_t ContentRecognizerOlympusORF::getFileSize() {
    if (!m_analyzer) return 0;
    const ContentTypeRecord& record = contentTypeTable[ctiOlympusORF];
    if (sizedAsType(*m_analyzer, record)) return m_analyzer->getSize();
    // Cut before its directories or data: what they name of it is kept.
    return endAsClaimed(m_parser->getSoundEnd(), record.minSize, record.maxSize);
}

}  // namespace ContentRecognition
