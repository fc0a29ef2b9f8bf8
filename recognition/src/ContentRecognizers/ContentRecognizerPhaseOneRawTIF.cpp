/*
 * Recognizes a raw header in either byte order and sizes the file to the end of the directory that
 * the header points to. Both checkHeader and getFileSize read the directory afresh through one
 * helper, so neither depends on the other having run.
 */
#include "recognition/ContentRecognizers/ContentRecognizerPhaseOneRawTIF.h"

#include <cstring>

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerPhaseOneRawTIF::ContentRecognizerPhaseOneRawTIF(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiPhaseOneRawTIF]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerPhaseOneRawTIF::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerPhaseOneRawTIF>(view);
}

namespace {

constexpr uint32_t maxEntries = 512;

// "IIII" then "waR" at 5 (little-endian) or "MMMM" then "Raw" at 4.
bool headerMatches(const uint8_t* head) {
    // The first byte, 0x49 ("I"), picks the byte order, and with it the place and spelling of the
    // tag; readDirectory decides the order by the same byte.
    return head[0] == 0x49 ? std::memcmp(head + 5, "waR", 3) == 0 : std::memcmp(head + 4, "Raw", 3) == 0;
}

// The directory offset and entry count; false when the header or the count
// does not pass.
bool readDirectory(Utils::DataView& view, uint32_t& directory, uint32_t& entries) {
    const uint8_t* head = read(view, 0, 12);
    if (!headerMatches(head)) return false;
    const bool little = head[0] == 0x49;
    directory = little ? le32(head + 8) : be32(head + 8);
    const uint8_t* count = read(view, directory, 8);
    entries = little ? le32(count) : be32(count);
    // The cap also keeps the entry table small, at most 512 x 16 = 8192 bytes, so the
    // multiplication in getFileSize cannot overflow.
    return entries <= maxEntries;
}

}  // namespace

bool ContentRecognizerPhaseOneRawTIF::preFilter(const uint8_t* head) { return headerMatches(head); }

bool ContentRecognizerPhaseOneRawTIF::checkHeader() {
    uint32_t directory = 0, entries = 0;
    return readDirectory(view(), directory, entries);
}

uint64_t ContentRecognizerPhaseOneRawTIF::getFileSize() {
    uint32_t directory = 0, entries = 0;
    if (!readDirectory(view(), directory, entries)) return 0;
    // An 8-byte directory head, which starts with the count, precedes the 16-byte entries: a
    // directory at 1000 with 10 entries ends at 1168.
    return uint32_t(directory + 16 * entries + 8);
}

}  // namespace ContentRecognition
