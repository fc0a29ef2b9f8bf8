#include "recognition/ContentRecognizers/ContentRecognizerOGG.h"

#include "fileinf/OGGParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerOGG::ContentRecognizerOGG(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiOGG]), m_parser(*view, contentTypeTable[ctiOGG]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerOGG::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerOGG>(view);
}

bool ContentRecognizerOGG::checkHeader() {
    return m_parser.parseOnce<FileInf::OGGParser>(FileInf::Parser::pfEndOffset);
}

uint64_t ContentRecognizerOGG::getFileSize() {
    // Also sizes a candidate whose header was not checked on this object; the
    // record's only type, OGG, is the file's type from construction.
    if (!checkHeader()) return 0;
    const uint64_t end = m_parser.get()->getEndOffset();
    return endAt(end, m_parser.lastResult() == FileInf::Parser::prEndFound);
}

}  // namespace ContentRecognition
