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
    MediaReads::BoundedView bounded = MediaReads::boundedToType(view(), contentTypeTable[ctiRealMedia]);
    FileInf::RMParser parser(&bounded);
    if (parser.parse(FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset) == FileInf::Parser::prNotThisFormat ||
        parser.getEndOffset() == 0)
        return 0;
    setFileType(parser.getFileType());
    // Whole where its packets, counts and index close it; a walk that stops
    // short of them could stop anywhere.
    return endIfProven(parser.getEndOffset(), parser.endProven());
}

}  // namespace ContentRecognition
