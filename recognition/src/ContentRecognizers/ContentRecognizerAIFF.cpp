#include "recognition/ContentRecognizers/ContentRecognizerAIFF.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "ContentRecognizers/ChunkWalk.h"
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
    if (parsed.size == 0) return 0;
    setFileType(parsed.fileType);
    // Its sound is samples nothing checks, sized by the form.
    setSizedOverRawData();
    // The form's size holds when its chunks fill it and the last of them
    // checks out; else the file was cut where they stop, or the medium ends
    // first.
    bool lastChecked = false;
    const uint64_t walked = ChunkWalk::walkChunks(view(), false, 12, parsed.size, 0, &lastChecked);
    if (walked == parsed.size) return endIfProven(walked, lastChecked);
    if (walked <= 12) return 0;
    return endNotFound(walked + 8 > view().getSize() ? view().getSize() : walked);
}

}  // namespace ContentRecognition
