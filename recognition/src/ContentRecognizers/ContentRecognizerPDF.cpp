#include "recognition/ContentRecognizers/ContentRecognizerPDF.h"

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/PDFParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerPDF::ContentRecognizerPDF(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiPDF]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerPDF::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerPDF>(view);
}

uint64_t ContentRecognizerPDF::getFileSize() {
    FileInf::PDFParser parser(&view());
    parser.setSearchMemo(searchMemo(), origin());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfEndOffset, true);
    if (!found.size) return 0;
    setFileType(found.fileType);
    return endAt(found.size, found.endFound);
}

}  // namespace ContentRecognition
