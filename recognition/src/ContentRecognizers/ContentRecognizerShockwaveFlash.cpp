#include "recognition/ContentRecognizers/ContentRecognizerShockwaveFlash.h"

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/SWFParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerShockwaveFlash::ContentRecognizerShockwaveFlash(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiShockwaveFlash]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerShockwaveFlash::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerShockwaveFlash>(view);
}

uint64_t ContentRecognizerShockwaveFlash::getFileSize() {
    FileInf::SWFParser parser(&view(), view().getSize());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfEndOffset, false);
    return found.size;
}

}  // namespace ContentRecognition
