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
    return found.size;
}

}  // namespace ContentRecognition
