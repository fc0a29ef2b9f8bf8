/*
 * Sizes a Unix archive by running a parser over the recognizer's view, asking for file type and
 * end offset together, and passes both results on to the base recognizer and the caller.
 */
#include "recognition/ContentRecognizers/ContentRecognizerUnixArchive.h"

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/UnixArchiveParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerUnixArchive::ContentRecognizerUnixArchive(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiUnixArchive]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerUnixArchive::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerUnixArchive>(view);
}

uint64_t ContentRecognizerUnixArchive::getFileSize() {
    FileInf::UnixArchiveParser parser(&view());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset, true);
    // A size of 0 goes back to the caller with the file type left untouched, so a type is set here
    // only alongside a nonzero size.
    if (found.size) setFileType(found.fileType);
    return found.size;
}

}  // namespace ContentRecognition
