/*
 * Sizes content of the ctiDigitalSpeechStandard type by running DSSParser over the view through
 * parseBounded, requesting just the file type and the end offset.
 */
#include "recognition/ContentRecognizers/ContentRecognizerDigitalSpeechStandard.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/DSSParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerDigitalSpeechStandard::ContentRecognizerDigitalSpeechStandard(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiDigitalSpeechStandard]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerDigitalSpeechStandard::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerDigitalSpeechStandard>(view);
}

uint64_t ContentRecognizerDigitalSpeechStandard::getFileSize() {
    const MediaReads::ParsedFile parsed =
        MediaReads::parseBounded<FileInf::DSSParser>(view(), contentTypeTable[ctiDigitalSpeechStandard], FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    // The parsed type is taken over only together with a nonzero size; a size of 0 is returned
    // with the file type left as it was.
    if (parsed.size != 0) setFileType(parsed.fileType);
    return parsed.size;
}

}  // namespace ContentRecognition
