#include "recognition/ContentRecognizers/ContentRecognizerArchiverRobertJung.h"

#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerArchiverRobertJung::ContentRecognizerArchiverRobertJung(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiArchiverRobertJung]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerArchiverRobertJung::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerArchiverRobertJung>(view);
}

ContentRecognizerArchiverRobertJung::~ContentRecognizerArchiverRobertJung() = default;

bool ContentRecognizerArchiverRobertJung::checkHeader() {
    if (m_parser) return true;
    auto parser = std::make_unique<FileInf::ARJParser>(&view());
    if (parser->parse(FileInf::Parser::pfEndOffset) == FileInf::Parser::prNotThisFormat) return false;
    m_parser = std::move(parser);
    return true;
}

uint64_t ContentRecognizerArchiverRobertJung::getFileSize() {
    if (!checkHeader()) return 0;
    // Whole only where its headers end with the archive's end header.
    return endAt(m_parser->getEndOffset(), m_parser->sawEndHeader());
}

}  // namespace ContentRecognition
