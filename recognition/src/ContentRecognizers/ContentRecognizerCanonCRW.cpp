#include "recognition/ContentRecognizers/ContentRecognizerCanonCRW.h"

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerCanonCRW::ContentRecognizerCanonCRW(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiCanonCRW]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerCanonCRW::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerCanonCRW>(view);
}

namespace {

// How far past the make text the root heap's table may end, and how far past
// that a second heap end (of a larger root heap) is looked for.
constexpr uint32_t heapEndWindow = 24576;
// The make text lies well inside the file: the heaps before it take at
// least this much.
constexpr uint64_t minMakeOffset = 1024;
constexpr uint64_t firstSearchOffset = 26;

bool isRootHeapTag(uint32_t tag) { return tag == 0x2005 || tag == 0x2007 || tag == 0x2008 || tag == 0x300A; }

}  // namespace

uint32_t ContentRecognizerCanonCRW::read32(uint64_t at) {
    const uint8_t* p = read(view(), at, 4);
    return m_bigEndian ? be32(p) : le32(p);
}

uint32_t ContentRecognizerCanonCRW::read16(uint64_t at) {
    const uint8_t* p = read(view(), at, 2);
    return m_bigEndian ? be16(p) : le16(p);
}

bool ContentRecognizerCanonCRW::isHeapEnd(uint32_t p) {
    // Offsets are 32-bit, as the format stores them.
    const uint32_t table = read32(p);
    if (table > p - m_headerLength) return false;
    const uint32_t tableAt = m_headerLength + table;
    const uint32_t entries = read16(tableAt);
    if (tableAt + 2 + 10 * entries != p) return false;
    uint32_t rootTags = 0;
    for (uint32_t i = 0; i < entries; ++i)
        if (isRootHeapTag(read16(uint32_t(tableAt + 2 + 10 * i)))) ++rootTags;
    return rootTags >= 2;
}

uint64_t ContentRecognizerCanonCRW::getFileSize() {
    m_bigEndian = read(view(), 0, 1)[0] == 0x4D;
    m_headerLength = read32(2);
    const uint64_t maxSize = contentTypeTable[ctiCanonCRW].maxSize;
    const uint64_t make = find(view(), "Canon", firstSearchOffset, maxSize);
    if (make == Utils::patternNotFound || make < minMakeOffset) return 0;

    uint64_t p = make;
    while (p < make + heapEndWindow && !isHeapEnd(uint32_t(p))) ++p;
    if (p >= make + heapEndWindow) return 0;
    const uint32_t start = uint32_t(p + 4);
    if (start == 0) return 0;
    // A larger heap may end further on; what cannot be read ends the search.
    try {
        for (uint64_t q = start; q < uint64_t(start) + heapEndWindow; ++q)
            if (isHeapEnd(uint32_t(q))) return q + 4;
    } catch (...) {
    }
    return start;
}

}  // namespace ContentRecognition
