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

namespace {

// Whether the records close at `end` with the metafile's end record: in a
// placeable metafile three 16-bit words (3, 0, 0); in an enhanced one a record
// of type 14 whose size its last 32 bits repeat.
bool endsWithEndRecord(Utils::DataView& view, uint64_t end, bool enhanced) {
    if (!enhanced) {
        static const uint8_t endRecord[6] = {3, 0, 0, 0, 0, 0};
        const uint8_t* last = end >= 6 ? Utils::DataView::fetch(view, 6, end - 6) : nullptr;
        return last && std::memcmp(last, endRecord, 6) == 0;
    }
    const uint8_t* sizeLast = end >= 4 ? Utils::DataView::fetch(view, 4, end - 4) : nullptr;
    if (!sizeLast) return false;
    const uint32_t size = le32(sizeLast);
    if (size < 20 || size > end) return false;
    const uint8_t* record = Utils::DataView::fetch(view, 8, end - size);
    return record && le32(record) == 14 && le32(record + 4) == size;
}

}  // namespace

uint64_t ContentRecognizerWindowsMetaFile::getFileSize() {
    FileInf::WMFParser parser(&view());
    const uint64_t end = parsedEnd(parser, FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    setFileType(parser.getFileType());
    if (end == 0) return 0;
    // The size is the header's: whole only where the end record closes it.
    return endIfProven(end, endsWithEndRecord(view(), end, parser.getFileType() == ftEMF));
}

}  // namespace ContentRecognition
