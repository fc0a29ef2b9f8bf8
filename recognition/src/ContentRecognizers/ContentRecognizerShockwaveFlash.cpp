#include "recognition/ContentRecognizers/ContentRecognizerShockwaveFlash.h"

#include <algorithm>

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/Bytes.h"
#include "fileinf/DataView.h"
#include "fileinf/SWFParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerShockwaveFlash::ContentRecognizerShockwaveFlash(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiShockwaveFlash]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerShockwaveFlash::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerShockwaveFlash>(view);
}

namespace {

using FileInf::Bytes::le16;
using FileInf::Bytes::le32;

// Bytes of the last tag that must not all be zeros: a movie cut inside its
// last tag and followed by zeros would otherwise end with the end tag.
constexpr uint64_t lastTagTail = 16;

// Whether the tags of an uncompressed movie run from after its header to an
// end tag (code 0) that closes it exactly at `length`, the tag before it
// not ending in zeros.
bool tagsEndAt(Utils::DataView& view, uint64_t length) {
    // The frame rectangle: 5 bits of field width, then four fields; then
    // the frame rate and count, 16 bits each.
    const uint8_t* first = Utils::DataView::fetch(view, 1, 8);
    if (!first) return false;
    const uint32_t bits = 5 + 4 * (first[0] >> 3);
    uint64_t at = 8 + (bits + 7) / 8 + 4;
    uint64_t lastTag = at;
    while (at + 2 <= length) {
        const uint8_t* tag = Utils::DataView::fetch(view, 2, at);
        const uint64_t tagStart = at;
        if (!tag) return false;
        const uint16_t codeAndLength = le16(tag);
        uint64_t size = codeAndLength & 0x3F;
        at += 2;
        if (size == 0x3F) {
            const uint8_t* longLength = Utils::DataView::fetch(view, 4, at);
            if (!longLength) return false;
            size = le32(longLength);
            at += 4;
        }
        if (codeAndLength >> 6 == 0) {
            if (size != 0 || at != length) return false;
            const uint64_t from = std::max(lastTag, tagStart > lastTagTail ? tagStart - lastTagTail : 0);
            if (from == tagStart) return true;
            const uint8_t* tail = Utils::DataView::fetch(view, uint32_t(tagStart - from), from);
            return tail && std::any_of(tail, tail + (tagStart - from), [](uint8_t b) { return b != 0; });
        }
        lastTag = tagStart;
        at += size;
    }
    return false;
}

}  // namespace

uint64_t ContentRecognizerShockwaveFlash::getFileSize() {
    FileInf::SWFParser parser(&view(), view().getSize());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfEndOffset, true);
    if (!found.size) return 0;
    // A compressed body cut short: every byte read up to the break.
    if (!found.endFound) return endNotFound(found.size);
    // Whole when its compressed body ends with its stream (its checksum
    // holding) right after the length its header records, or its tags end
    // with the end tag at that length.
    const bool whole = parser.isCompressed() ? parser.isStreamEnded() : tagsEndAt(view(), found.size);
    return endIfProven(found.size, whole);
}

}  // namespace ContentRecognition
