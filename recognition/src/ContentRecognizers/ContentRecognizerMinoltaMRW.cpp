#include "recognition/ContentRecognizers/ContentRecognizerMinoltaMRW.h"

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerMinoltaMRW::ContentRecognizerMinoltaMRW(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiMinoltaMRW]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerMinoltaMRW::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerMinoltaMRW>(view);
}

uint64_t ContentRecognizerMinoltaMRW::getFileSize() {
    // The header blocks (length at 4, after the 8-byte block header), then
    // height x width pixels of the stored bit depth.
    const uint32_t headerLength = be32(read(view(), 4, 4));
    const uint64_t height = be16(read(view(), 24, 2));
    const uint64_t width = be16(read(view(), 26, 2));
    const uint64_t bits = read(view(), 32, 1)[0];
    return (bits * height * width + 7) / 8 + headerLength + 8;
}

}  // namespace ContentRecognition
