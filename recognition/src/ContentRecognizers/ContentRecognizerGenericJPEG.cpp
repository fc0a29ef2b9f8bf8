#include "recognition/ContentRecognizers/ContentRecognizerGenericJPEG.h"

#include "ContentRecognizers/JpegBytes.h"
#include "fileinf/JPEGParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace JpegBytes;

ContentRecognizerGenericJPEG::ContentRecognizerGenericJPEG(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiGenericJPEG]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerGenericJPEG::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerGenericJPEG>(view);
}

// Any marker that may follow the start of image: an APPn, a comment (lossless
// encoders write it first), a table (a quantisation table first: photos whose
// metadata was stripped, many editors' exports), a restart interval or a
// frame header. The walk and the decode prove the rest.
bool ContentRecognizerGenericJPEG::checkHeader() {
    const uint8_t code = Utils::DataView::fetchExact(view(), 20, 0)[3];
    return isAppMarker(code) || isFrameMarker(code) || code == 0xC4 || code == 0xCC || code == 0xDB ||
           code == 0xDD || code == 0xFE;
}

uint64_t ContentRecognizerGenericJPEG::getFileSize() {
    const uint64_t maxSize = contentTypeTable[ctiGenericJPEG].maxSize;
    // The APPn headers must lie whole on the medium (a read past it throws).
    const uint8_t* head = Utils::DataView::fetchExact(view(), 20, 0);
    uint64_t pos = uint64_t(be16(head + 4)) + 4;  // after the first segment
    const uint8_t* marker = Utils::DataView::fetchExact(view(), 4, pos);
    while (marker[0] == 0xFF && isAppMarker(marker[1])) {
        pos += uint64_t(be16(marker + 2)) + 2;
        // A chain of APPn headers longer than any file of the type is not a JPEG.
        if (pos >= maxSize) return 0;
        marker = Utils::DataView::fetchExact(view(), 4, pos);
    }
    const uint64_t limit = maxSize + parseMargin;
    FileEnd how = FileEnd::walkStops;
    const uint64_t size = JpegBytes::sizeStream(view(), limit, how, *this);
    if (size != 0) setEnd(how);
    return size;
}

}  // namespace ContentRecognition
