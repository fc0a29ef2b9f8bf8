/*
 * Hands an OLE stream to its parser, which yields both the size and the file type in one pass.
 */
#include "recognition/ContentRecognizers/ContentRecognizerOLEStream.h"

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/OLEStreamParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerOLEStream::ContentRecognizerOLEStream(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiOLEStream]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerOLEStream::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerOLEStream>(view);
}

uint64_t ContentRecognizerOLEStream::getFileSize() {
    FileInf::OLEStreamParser parser(&view());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset, true);
    // The type is taken over only with a nonzero size, so a parse that finds no end leaves the
    // type set at construction as it was.
    if (found.size) setFileType(found.fileType);
    return found.size;
}

}  // namespace ContentRecognition
