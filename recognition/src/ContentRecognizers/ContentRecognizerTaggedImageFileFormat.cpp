#include "recognition/ContentRecognizers/ContentRecognizerTaggedImageFileFormat.h"

#include "ContentRecognizers/TiffRawCheck.h"
#include "fileinf/Bytes.h"
#include "fileinf/DataView.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerTaggedImageFileFormat::ContentRecognizerTaggedImageFileFormat(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiTaggedImageFileFormat]) {}

ContentRecognizerTaggedImageFileFormat::~ContentRecognizerTaggedImageFileFormat() = default;

std::unique_ptr<ContentRecognizer> ContentRecognizerTaggedImageFileFormat::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerTaggedImageFileFormat>(view);
}

namespace {

// A byte order, the magic number and the offset of a first directory that
// lies after the header, on a word boundary.
bool headerLeadsOn(const uint8_t* head) {
    const bool little = head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42;
    if (!little && !big) return false;
    const uint32_t directory = little ? FileInf::Bytes::le32(head + 4) : FileInf::Bytes::be32(head + 4);
    return directory >= 8 && directory % 2 == 0;
}

}  // namespace

bool ContentRecognizerTaggedImageFileFormat::checkHeader() {
    m_analyzer.reset();
    m_parser = std::make_unique<FileInf::TiffParser>(&view(), 0);
    if (m_parser->parse() != 2) return true;
    // A header whose directory cannot be read where it points (written after
    // the image data, and cut before it): still a picture, kept up to the
    // next find.
    const uint8_t* head = Utils::DataView::fetch(view(), 8, 0);
    m_directoryLost = head && headerLeadsOn(head);
    return m_directoryLost;
}

uint64_t ContentRecognizerTaggedImageFileFormat::getFileSize() {
    // The size is computed once per recognizer, from the parse of checkHeader.
    if (m_analyzer || !m_parser) return 0;
    // The record names several types: one must be set, or the find is
    // passed over as of a type not searched for. A picture whose directory
    // is lost is a TIFF as far as anyone can tell.
    setFileType(ftTIFF);
    if (m_directoryLost) {
        setEndedByNextFind();
        return 0;
    }
    m_analyzer = std::make_unique<FileInf::TiffAnalyzer>(*m_parser);
    if (m_analyzer->isIdentified()) setFileType(m_analyzer->getFileType());
    const ContentTypeRecord& record = contentTypeTable[ctiTaggedImageFileFormat];
    if (sizedAsType(*m_analyzer, record)) return m_analyzer->getSize();
    // Cut before its directories or data: what they name of it is kept.
    return endAsClaimed(m_parser->getSoundEnd(), record.minSize, record.maxSize);
}

}  // namespace ContentRecognition
