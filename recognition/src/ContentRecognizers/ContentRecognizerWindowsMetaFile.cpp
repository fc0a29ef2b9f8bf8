#include "recognition/ContentRecognizers/ContentRecognizerWindowsMetaFile.h"

#include "ContentRecognizers/ImageReads.h"
#include "fileinf/WMFParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerWindowsMetaFile::ContentRecognizerWindowsMetaFile(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiWindowsMetaFile]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerWindowsMetaFile::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerWindowsMetaFile>(view);
}

uint64_t ContentRecognizerWindowsMetaFile::getFileSize() {
    FileInf::WMFParser parser(&view());
    if (parser.parse(FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset) ==
        FileInf::Parser::prNotThisFormat)
        return 0;
    setFileType(parser.getFileType());
    return parser.getEndOffset();
}

}  // namespace ContentRecognition
