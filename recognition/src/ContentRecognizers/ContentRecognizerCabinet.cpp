#include "recognition/ContentRecognizers/ContentRecognizerCabinet.h"

#include "fileinf/DataView.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerCabinet::ContentRecognizerCabinet(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiCabinet]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerCabinet::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerCabinet>(view);
}

uint64_t ContentRecognizerCabinet::getFileSize() {
    const uint8_t* size = Utils::DataView::fetchExact(view(), 4, 8);
    return uint32_t(size[0]) | uint32_t(size[1]) << 8 | uint32_t(size[2]) << 16 | uint32_t(size[3]) << 24;
}

}  // namespace ContentRecognition
