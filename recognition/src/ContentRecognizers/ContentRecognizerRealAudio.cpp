/*
 * Sizes a candidate by handing the view and the content type's record to a shared parse helper,
 * asked for the end offset alone.
 */
#include "recognition/ContentRecognizers/ContentRecognizerRealAudio.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/RAParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerRealAudio::ContentRecognizerRealAudio(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiRealAudio]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerRealAudio::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerRealAudio>(view);
}

uint64_t ContentRecognizerRealAudio::getFileSize() {
    const MediaReads::ParsedFile parsed =
        MediaReads::parseBounded<FileInf::RAParser>(view(), contentTypeTable[ctiRealAudio], FileInf::Parser::pfEndOffset);
    // Unlike for RealMedia, no file type or kind of end is set here; the size is all that is
    // passed on.
    return parsed.size;
}

}  // namespace ContentRecognition
