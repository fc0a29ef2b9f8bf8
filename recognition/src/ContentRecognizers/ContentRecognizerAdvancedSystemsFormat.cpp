#include "recognition/ContentRecognizers/ContentRecognizerAdvancedSystemsFormat.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/ASFParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerAdvancedSystemsFormat::ContentRecognizerAdvancedSystemsFormat(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiAdvancedSystemsFormat]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerAdvancedSystemsFormat::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerAdvancedSystemsFormat>(view);
}

uint64_t ContentRecognizerAdvancedSystemsFormat::getFileSize() {
    MediaReads::BoundedView bounded = MediaReads::boundedToType(view(), contentTypeTable[ctiAdvancedSystemsFormat]);
    FileInf::ASFParser parser(&bounded);
    const int result = parser.parse(FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    if (result == FileInf::Parser::prNotThisFormat || parser.getEndOffset() == 0) return 0;
    setFileType(parser.getFileType());
    // Whole when its objects end at the size it records; past the data, the
    // medium ends first; short of it, the file was cut there.
    const uint64_t end = parser.getEndOffset();
    if (result == FileInf::Parser::prEndFound && end == parser.getRecordedSize()) {
        setEnd(FileEnd::marked);
        return end;
    }
    return endNotFound(end);
}

}  // namespace ContentRecognition
