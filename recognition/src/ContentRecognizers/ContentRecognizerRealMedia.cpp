#include "recognition/ContentRecognizers/ContentRecognizerRealMedia.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/RMParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerRealMedia::ContentRecognizerRealMedia(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiRealMedia]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerRealMedia::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerRealMedia>(view);
}

uint64_t ContentRecognizerRealMedia::getFileSize() {
    const MediaReads::ParsedFile parsed =
        MediaReads::parseBounded<FileInf::RMParser>(view(), contentTypeTable[ctiRealMedia], FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    if (parsed.size != 0) setFileType(parsed.fileType);
    return parsed.size;
}

}  // namespace ContentRecognition
