/*
 * Sizes a QuickTake picture by running its parser over a view bounded by the type's table entry;
 * the size found is the whole result.
 */
#include "recognition/ContentRecognizers/ContentRecognizerAppleQuickTake.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/QTKParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerAppleQuickTake::ContentRecognizerAppleQuickTake(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiAppleQuickTake]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerAppleQuickTake::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerAppleQuickTake>(view);
}

uint64_t ContentRecognizerAppleQuickTake::getFileSize() {
    // Only the end offset is requested, so reading the parsed file type here would need pfFileType
    // added.
    const MediaReads::ParsedFile parsed =
        MediaReads::parseBounded<FileInf::QTKParser>(view(), contentTypeTable[ctiAppleQuickTake], FileInf::Parser::pfEndOffset);
    return parsed.size;
}

}  // namespace ContentRecognition
