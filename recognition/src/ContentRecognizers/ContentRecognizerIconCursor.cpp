#include "recognition/ContentRecognizers/ContentRecognizerIconCursor.h"

#include "ContentRecognizers/ImageReads.h"
#include "fileinf/ICOParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerIconCursor::ContentRecognizerIconCursor(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiIconCursor]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerIconCursor::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerIconCursor>(view);
}

namespace {

constexpr uint64_t directoryEnd(uint32_t images) { return 6 + 16ull * images; }

}  // namespace

// Header and first directory entry: an icon or cursor type (the signature
// leaves only the high byte open), at least one image, a directory within
// the type's largest file, and a first entry the parser takes.
bool ContentRecognizerIconCursor::preFilter(const uint8_t* head) {
    const uint32_t images = le16(head + 4);
    return head[3] == 0 && images != 0 && directoryEnd(images) <= contentTypeTable[ctiIconCursor].maxSize &&
           (head[9] == 0 || head[9] == 0xFF) && le32(head + 18) >= directoryEnd(images);
}

uint64_t ContentRecognizerIconCursor::getFileSize() {
    // The images lie after the directory: a directory longer than the type's
    // largest file is not walked.
    if (directoryEnd(le16(read(view(), 4, 2))) > contentTypeTable[ctiIconCursor].maxSize) return 0;
    FileInf::ICOParser parser(&view(), 0, ~uint64_t(0));
    const uint64_t end = parsedEnd(parser, FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    setFileType(parser.getFileType());
    return end;
}

}  // namespace ContentRecognition
