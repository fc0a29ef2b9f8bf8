#include "recognition/ContentRecognizers/ContentRecognizerFLV.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/FLVParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerFLV::ContentRecognizerFLV(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiFLV]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerFLV::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerFLV>(view);
}

uint64_t ContentRecognizerFLV::getFileSize() {
    const MediaReads::ParsedFile parsed =
        MediaReads::parseBounded<FileInf::FLVParser>(view(), contentTypeTable[ctiFLV], FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    if (parsed.size != 0) setFileType(parsed.fileType);
    return parsed.size;
}

}  // namespace ContentRecognition
