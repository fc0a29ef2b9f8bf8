#include "recognition/ContentRecognizers/ContentRecognizerPortableExecutable.h"

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/PortableExecutableParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerPortableExecutable::ContentRecognizerPortableExecutable(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiPortableExecutable]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerPortableExecutable::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerPortableExecutable>(view);
}

bool ContentRecognizerPortableExecutable::checkHeader() {
    FileInf::PortableExecutableParser parser(&view());
    return parser.parse(FileInf::Parser::pfAll) == FileInf::Parser::prEndFound;
}

uint64_t ContentRecognizerPortableExecutable::getFileSize() {
    FileInf::PortableExecutableParser parser(&view());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfAll, false);
    if (found.size) setFileType(found.fileType);
    return found.size;
}

}  // namespace ContentRecognition
