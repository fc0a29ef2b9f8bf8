#include "recognition/ContentRecognizers/ContentRecognizerAutocadDrawing.h"

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/DWGParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerAutocadDrawing::ContentRecognizerAutocadDrawing(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiAutocadDrawing]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerAutocadDrawing::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerAutocadDrawing>(view);
}

uint64_t ContentRecognizerAutocadDrawing::getFileSize() {
    FileInf::DWGParser parser(&view(), view().getSize());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfEndOffset, false);
    // A drawing whose header gives no end (the 2007 release's is coded) is
    // still one: kept as far as the next find.
    if (!found.size && parser.getVersion() == "AC1021") setEndedByNextFind();
    if (!found.size) return 0;
    // Whole only where the second header's end sentinel closes it.
    return endIfProven(found.size, parser.isClosedBySentinel());
}

}  // namespace ContentRecognition
