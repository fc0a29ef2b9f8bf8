/*
 * Sizes a text document by measuring its nested groups, and records whether the end is marked or
 * only where the text broke off.
 */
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
    bool closed = false;
    uint64_t size = FileInf::measureRTF(view(), &closed);
    // Whole where its outermost group closes; else its text breaks off.
    if (!closed) return endNotFound(size);
    // A CR, LF and zero byte right at the measured end are counted in, so 500 becomes 503; a
    // partial match adds nothing.
    const uint8_t* tail = Utils::DataView::fetch(view(), 3, size);
    if (tail && tail[0] == '\r' && tail[1] == '\n' && tail[2] == 0) size += 3;
    setEnd(FileEnd::marked);
    return size;
}

}  // namespace ContentRecognition
