/*
 * Sizes an AMR find by running the AMR parser over a view bounded by the type's table entry and
 * returning the size it reports.
 */
#include "recognition/ContentRecognizers/ContentRecognizerAMR.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/AMRParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerAMR::ContentRecognizerAMR(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiAMR]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerAMR::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerAMR>(view);
}

uint64_t ContentRecognizerAMR::getFileSize() {
    const MediaReads::ParsedFile parsed =
        MediaReads::parseBounded<FileInf::AMRParser>(view(), contentTypeTable[ctiAMR], FileInf::Parser::pfEndOffset);
    // Passed on as is, 0 included; no file end is set here to tell how sure it is.
    return parsed.size;
}

}  // namespace ContentRecognition
