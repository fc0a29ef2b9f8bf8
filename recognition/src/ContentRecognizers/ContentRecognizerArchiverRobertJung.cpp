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
    // Whole only where its headers end with the archive's end header and
    // every header and member holds its CRC-32; a failing one leaves the
    // archive damaged, every byte of it kept.
    const uint64_t size = m_parser->getEndOffset();
    if (!m_parser->sawEndHeader()) return endAt(size, false);
    if (m_parser->firstFailingMember() != FileInf::ARJParser::noFailingMember) {
        setEnd(FileEnd::broken);
        return size;
    }
    // A member no check could read (garbled, split) proves nothing.
    setEnd(m_parser->hasUncheckedMembers() ? FileEnd::unproven : FileEnd::marked);
    return size;
}

}  // namespace ContentRecognition
