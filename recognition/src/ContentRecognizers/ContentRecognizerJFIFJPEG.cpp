/*
 * Accepts a JPEG stream whose first segment is named JFIF or CJFX, unless an Exif segment follows
 * it, and leaves the sizing to the shared stream walk.
 */
#include "recognition/ContentRecognizers/ContentRecognizerJFIFJPEG.h"

#include <cstring>

#include "ContentRecognizers/JpegBytes.h"
#include "fileinf/JPEGParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace JpegBytes;

ContentRecognizerJFIFJPEG::ContentRecognizerJFIFJPEG(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiJFIFJPEG]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerJFIFJPEG::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerJFIFJPEG>(view);
}

bool ContentRecognizerJFIFJPEG::checkHeader() {
    const uint8_t* head = Utils::DataView::fetchExact(view(), 20, 0);
    if (std::memcmp(head + 6, "JFIF", 5) != 0 && std::memcmp(head + 6, "CJFX", 4) != 0) return false;
    // The length field counts its own two bytes but not the four before it: a length of 16 puts
    // the next marker at 20, and that segment's name 4 bytes later.
    const uint64_t next = uint64_t(be16(head + 4)) + 4;  // the marker after the APP0 segment
    const uint8_t* after = Utils::DataView::fetchExact(view(), 8, next);
    return std::memcmp(after + 4, "Exif", 4) != 0;
}

uint64_t ContentRecognizerJFIFJPEG::getFileSize() {
    const uint64_t limit = contentTypeTable[ctiJFIFJPEG].maxSize + parseMargin;
    FileEnd how = FileEnd::walkStops;
    const uint64_t size = JpegBytes::sizeStream(view(), limit, how, *this);
    // The walk's verdict on the end is recorded only along with a size.
    if (size != 0) setEnd(how);
    return size;
}

}  // namespace ContentRecognition
