#include "recognition/ContentRecognizers/ContentRecognizerRTF.h"

#include "fileinf/DataView.h"
#include "fileinf/DocumentSizes.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerRTF::ContentRecognizerRTF(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiRTF]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerRTF::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerRTF>(view);
}

uint64_t ContentRecognizerRTF::getFileSize() {
    uint64_t size = FileInf::measureRTF(view());
    const uint8_t* tail = Utils::DataView::fetchExact(view(), 3, size);
    if (tail[0] == '\r' && tail[1] == '\n' && tail[2] == 0) size += 3;
    return size;
}

}  // namespace ContentRecognition
