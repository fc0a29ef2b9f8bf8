#include "recognition/ContentRecognizers/ContentRecognizerAdvancedSystemsFormat.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/ASFParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerAdvancedSystemsFormat::ContentRecognizerAdvancedSystemsFormat(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiAdvancedSystemsFormat]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerAdvancedSystemsFormat::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerAdvancedSystemsFormat>(view);
}

uint64_t ContentRecognizerAdvancedSystemsFormat::getFileSize() {
    const MediaReads::ParsedFile parsed =
        MediaReads::parseBounded<FileInf::ASFParser>(view(), contentTypeTable[ctiAdvancedSystemsFormat], FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    if (parsed.size != 0) setFileType(parsed.fileType);
    return parsed.size;
}

}  // namespace ContentRecognition
