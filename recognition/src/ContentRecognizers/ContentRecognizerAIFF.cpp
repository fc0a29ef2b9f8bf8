#include "recognition/ContentRecognizers/ContentRecognizerAIFF.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/AIFFParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerAIFF::ContentRecognizerAIFF(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiAIFF]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerAIFF::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerAIFF>(view);
}

uint64_t ContentRecognizerAIFF::getFileSize() {
    const MediaReads::ParsedFile parsed =
        MediaReads::parseBounded<FileInf::AIFFParser>(view(), contentTypeTable[ctiAIFF], FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    if (parsed.size != 0) setFileType(parsed.fileType);
    return parsed.size;
}

}  // namespace ContentRecognition
