#include "recognition/ContentRecognizers/ContentRecognizerZIP.h"

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/ZIPParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerZIP::ContentRecognizerZIP(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiZIP]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerZIP::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerZIP>(view);
}

uint64_t ContentRecognizerZIP::getFileSize() {
    FileInf::ZIPParser parser(&view());
    parser.setSearchMemo(searchMemo(), origin());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset, true);
    if (!found.size) return 0;
    setFileType(found.fileType);
    return endAt(found.size, found.endFound);
}

}  // namespace ContentRecognition
