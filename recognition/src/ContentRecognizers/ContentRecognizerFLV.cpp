#include "recognition/ContentRecognizers/ContentRecognizerFLV.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/Bytes.h"
#include "fileinf/DataView.h"
#include "fileinf/FLVParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerFLV::ContentRecognizerFLV(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiFLV]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerFLV::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerFLV>(view);
}

namespace {

using FileInf::Bytes::be32;

// Whether, walking the tags from the header to `end`, the size field after
// each tag repeats its size (the first, before any tag, is 0).
bool tagSizesRepeat(Utils::DataView& view, uint64_t end) {
    const uint8_t* header = Utils::DataView::fetch(view, 9, 0);
    if (!header) return false;
    uint64_t position = be32(header + 5);
    uint32_t expected = 0;
    while (position + 4 <= end) {
        const uint8_t* previous = Utils::DataView::fetch(view, 4, position);
        if (!previous || be32(previous) != expected) return false;
        if (position + 4 == end) return true;
        const uint8_t* tag = Utils::DataView::fetch(view, 11, position + 4);
        if (!tag) return false;
        const uint32_t dataSize = uint32_t(tag[1]) << 16 | uint32_t(tag[2]) << 8 | tag[3];
        expected = 11 + dataSize;
        position += 4 + uint64_t(expected);
    }
    return false;
}

}  // namespace

uint64_t ContentRecognizerFLV::getFileSize() {
    const MediaReads::ParsedFile parsed =
        MediaReads::parseBounded<FileInf::FLVParser>(view(), contentTypeTable[ctiFLV], FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    if (parsed.size == 0) return 0;
    setFileType(parsed.fileType);
    // Its tags stop there, each one's size repeated after it. A size not
    // repeated means foreign bytes in the last tag.
    if (!parsed.endFound || !tagSizesRepeat(view(), parsed.size)) return endNotFound(parsed.size);
    // Tags can stop at any tag's end (a file cut there, filler after): whole
    // only where the file's own metadata records its size. Cut before it,
    // it is kept up to that size; with none recorded its end is not proven.
    MediaReads::BoundedView bounded = MediaReads::boundedToType(view(), contentTypeTable[ctiFLV]);
    FileInf::FLVParser metadata(&bounded);
    metadata.parse(FileInf::Parser::pfMetadata);
    const uint64_t recorded = metadata.getRecordedFileSize();
    if (recorded == parsed.size) {
        setEnd(FileEnd::walkStops);
        return parsed.size;
    }
    if (recorded > parsed.size) return endAsClaimed(recorded, 0, contentTypeTable[ctiFLV].maxSize);
    return endIfProven(parsed.size, false);
}

}  // namespace ContentRecognition
