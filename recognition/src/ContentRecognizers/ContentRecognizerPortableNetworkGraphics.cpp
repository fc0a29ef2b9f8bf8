#include "recognition/ContentRecognizers/ContentRecognizerPortableNetworkGraphics.h"

#include <cstring>

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerPortableNetworkGraphics::ContentRecognizerPortableNetworkGraphics(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiPortableNetworkGraphics]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerPortableNetworkGraphics::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerPortableNetworkGraphics>(view);
}

namespace {

// Chunk types are four ASCII letters.
bool isChunkType(const uint8_t* type) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i] & 0xDF;  // upper case
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}

}  // namespace

// The first chunk's type lies in the head: the walk rejects the candidate
// there when it is not made of letters.
bool ContentRecognizerPortableNetworkGraphics::preFilter(const uint8_t* head) { return isChunkType(head + 12); }

uint64_t ContentRecognizerPortableNetworkGraphics::getFileSize() {
    const uint64_t maxSize = contentTypeTable[ctiPortableNetworkGraphics].maxSize;
    // Each chunk: 32-bit length, type, data, CRC. The step is taken in 64
    // bits, so a length near 2^32 cannot bring the walk back to where it is.
    for (uint64_t pos = 8; pos <= maxSize;) {
        const uint8_t* chunk = read(view(), pos, 8);
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
            setEnd(FileEnd::marked);
            return pos + 12;
        }
        if (!isChunkType(chunk + 4)) return 0;
        pos += uint64_t(be32(chunk)) + 12;
    }
    return 0;
}

}  // namespace ContentRecognition
