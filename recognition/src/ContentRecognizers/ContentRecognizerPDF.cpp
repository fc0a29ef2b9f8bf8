#include "recognition/ContentRecognizers/ContentRecognizerPDF.h"

#include <cstring>

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/PDFCrossReference.h"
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
    if (!found.endFound) {
        // A cut document keeps what the medium holds of it, up to the most a
        // file of the type may be.
        return endNotFoundWithin(found.size, contentTypeTable[ctiPDF].maxSize);
    }
    // A PDF is whole only when its cross-reference sections point at its own
    // objects; else its bytes are kept up to its end marker, damaged.
    const uint8_t* head = Utils::DataView::fetch(view(), 5, 0);
    if (head != nullptr && std::memcmp(head, "%PDF-", 5) == 0 && !FileInf::pdfCrossReferenceHolds(view(), found.size)) {
        setEnd(FileEnd::broken);
        return found.size;
    }
    setEnd(FileEnd::marked);
    return found.size;
}

}  // namespace ContentRecognition
