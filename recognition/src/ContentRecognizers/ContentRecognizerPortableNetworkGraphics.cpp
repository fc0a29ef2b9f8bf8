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
    // Whole only at IEND. A chain that breaks off or runs out of data once
    // image data began is a cut file, kept up to there; before, no picture.
    bool imageData = false;
    for (uint64_t pos = 8; pos <= maxSize;) {
        const uint8_t* chunk = Utils::DataView::fetch(view(), 8, pos);
        if (!chunk) return imageData ? endNotFound(view().getSize()) : 0;
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
            if (!Utils::DataView::fetch(view(), 12, pos)) return endNotFound(view().getSize());
            setEnd(FileEnd::marked);
            return pos + 12;
        }
        if (!isChunkType(chunk + 4)) return imageData ? endNotFound(pos) : 0;
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) imageData = true;
        pos += uint64_t(be32(chunk)) + 12;
    }
    return 0;
}

}  // namespace ContentRecognition
