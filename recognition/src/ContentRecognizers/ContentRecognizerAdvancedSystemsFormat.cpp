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
    // Short of the size it records, the file was cut where its objects stop
    // (or the medium ends first). Whole when they reach that size and an
    // index after the data's packets confirms where those end, its entries
    // holding (a cut inside it leaves other bytes there); an index past the
    // recorded size still closes the walk. Packets, or an object not checked,
    // at the end could stop anywhere: unproven.
    const uint64_t end = parser.getEndOffset();
    const uint64_t recorded = parser.getRecordedSize();
    if (result != FileInf::Parser::prEndFound || end < recorded) return endNotFound(end);
    if (!parser.endsWithCheckedIndex()) return endIfProven(end, false);
    setEnd(end == recorded ? FileEnd::marked : FileEnd::walkStops);
    return end;
}

}  // namespace ContentRecognition
