/*
 * Sizes an MXF file by running the MXF parser over a view bounded by the type's table record.
 */
#include "recognition/ContentRecognizers/ContentRecognizerMXF.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/MXFParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerMXF::ContentRecognizerMXF(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiMXF]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerMXF::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerMXF>(view);
}

uint64_t ContentRecognizerMXF::getFileSize() {
    const MediaReads::ParsedFile parsed =
        MediaReads::parseBounded<FileInf::MXFParser>(view(), contentTypeTable[ctiMXF], FileInf::Parser::pfEndOffset);
    // Only the end offset was asked of the parser, so neither a file type nor a kind of end is set
    // here.
    return parsed.size;
}

}  // namespace ContentRecognition
