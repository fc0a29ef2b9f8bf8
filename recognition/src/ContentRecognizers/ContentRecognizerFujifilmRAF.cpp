#include "recognition/ContentRecognizers/ContentRecognizerFujifilmRAF.h"

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerFujifilmRAF::ContentRecognizerFujifilmRAF(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiFujifilmRAF]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerFujifilmRAF::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerFujifilmRAF>(view);
}

uint64_t ContentRecognizerFujifilmRAF::getFileSize() {
    // The CFA data ends the file, unless the JPEG comes last: then the
    // CFA offset and length fields are not what counts.
    uint32_t size = be32(read(view(), 100, 4)) + be32(read(view(), 104, 4));
    if (find(view(), "\xFF\xD8\xFF", 108, 136) == Utils::patternNotFound) size += be32(read(view(), 132, 4));
    return size;
}

}  // namespace ContentRecognition
