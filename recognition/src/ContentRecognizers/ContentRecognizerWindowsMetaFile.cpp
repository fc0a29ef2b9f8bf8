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
    const uint64_t end = parsedEnd(parser, FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    setFileType(parser.getFileType());
    return end;
}

}  // namespace ContentRecognition
