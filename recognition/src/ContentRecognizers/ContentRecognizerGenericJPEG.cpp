#include "recognition/ContentRecognizers/ContentRecognizerGenericJPEG.h"

#include "ContentRecognizers/JpegBytes.h"
#include "fileinf/FindPattern.h"
#include "fileinf/JPEGParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace JpegBytes;

ContentRecognizerGenericJPEG::ContentRecognizerGenericJPEG(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiGenericJPEG]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerGenericJPEG::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerGenericJPEG>(view);
}

bool ContentRecognizerGenericJPEG::checkHeader() {
    const uint8_t code = Utils::DataView::fetchExact(view(), 20, 0)[3];
    return code == 0xC4 || isAppMarker(code);
}

uint64_t ContentRecognizerGenericJPEG::getFileSize() {
    const uint64_t maxSize = contentTypeTable[ctiGenericJPEG].maxSize;
    const uint8_t* head = Utils::DataView::fetchExact(view(), 20, 0);
    uint64_t pos = uint64_t(be16(head + 4)) + 4;  // after the first segment
    const uint8_t* marker = Utils::DataView::fetchExact(view(), 4, pos);
    while (marker[0] == 0xFF && isAppMarker(marker[1])) {
        pos += uint64_t(be16(marker + 2)) + 2;
        // A chain of APPn headers longer than any file of the type is not a JPEG.
        if (pos >= maxSize) return 0;
        marker = Utils::DataView::fetchExact(view(), 4, pos);
    }
    static const uint8_t endOfImage[2] = {0xFF, 0xD9};
    const uint64_t found = findForward(endOfImage, 2, pos, maxSize);
    if (found != Utils::patternNotFound) {
        setEnd(FileEnd::marked);
        return found + 2;
    }
    // No marker within the type's span: a file whose marker walk runs into the
    // data's end is cut short there; anything else is no file.
    const uint64_t defectsBefore = view().getDefectiveBlocksServed();
    FileInf::JPEGParser parser(&view(), 0, boundedEnd(view(), maxSize + parseMargin));
    if (parser.parse(FileInf::Parser::pfEndOffset) != FileInf::Parser::prNoEndMark) return 0;
    const uint64_t cut = cutShortEnd(parser, view(), defectsBefore);
    if (cut != 0) setEnd(FileEnd::cutShort);
    return cut;
}

}  // namespace ContentRecognition
