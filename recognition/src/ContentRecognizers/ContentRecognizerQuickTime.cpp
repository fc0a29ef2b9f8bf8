#include "recognition/ContentRecognizers/ContentRecognizerQuickTime.h"

#include "ContentRecognizers/CodedSamplesCheck.h"
#include "fileinf/Bytes.h"
#include "fileinf/QTParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerQuickTime::ContentRecognizerQuickTime(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiQuickTime]), m_parser(*view, contentTypeTable[ctiQuickTime]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerQuickTime::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerQuickTime>(view);
}

// The signature is a single zero byte, so every zero block of a formatted
// medium matches it: the type of the first atom is checked here first.
bool ContentRecognizerQuickTime::preFilter(const uint8_t* head) {
    FileInf::QTAtomHeader first;
    first.size = FileInf::Bytes::be32(head);
    first.type = FileInf::Bytes::be32(head + 4);
    return FileInf::isQTFirstAtomType(first);
}

bool ContentRecognizerQuickTime::checkHeader() {
    return m_parser.parseOnce<FileInf::QTParser>(FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
}

uint64_t ContentRecognizerQuickTime::getFileSize() {
    // Also sizes a candidate whose header was not checked on this object.
    if (!checkHeader()) return 0;
    setFileType(m_parser.get()->getFileType());
    const uint64_t end = m_parser.get()->getEndOffset();
    // A movie without its index, or cut inside an atom, keeps what it holds.
    if (m_parser.lastResult() != FileInf::Parser::prEndFound) return endNotFound(end);
    const auto* parser = static_cast<const FileInf::QTParser*>(m_parser.get());
    // Media data after an index that does not describe it: sized, unproven.
    if (!parser->isTailChecked()) return endIfProven(end, false);
    if (parser->isEndBySamples()) {
        // Media data ends it, at the size its atom records: only a decode of
        // each track's last samples shows that their bytes are the movie's.
        if (parser->areCodedTailsTooLong()) {
            setEnd(FileEnd::tooCostly);
            return end;
        }
        if (parser->isCodedTailMissing()) return endIfProven(end, false);
        // (None for an unreadable block among them: damaged, as below.)
        if (std::unique_ptr<CodedSamplesProof> proof = CodedSamplesProof::copy(view(), parser->getCodedTails())) {
            setEnd(FileEnd::marked);
            prove(std::move(proof));
            return end;
        }
    }
    // Its atoms stop there, the index among them: whole, unless what stops
    // them is an unreadable block or the zeros past the medium's end.
    setEnd(FileEnd::walkStops);
    return end;
}

}  // namespace ContentRecognition
