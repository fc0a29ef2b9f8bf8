#include "recognition/ContentRecognizers/ContentRecognizerPortableNetworkGraphics.h"

#include <algorithm>
#include <cstring>

#include "ContentRecognizers/ImageReads.h"
#include "fileinf/FindPattern.h"
#include "fileinf/RangeRead.h"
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

uint64_t ContentRecognizerPortableNetworkGraphics::nextImageChunk(uint64_t from, uint64_t maxSize) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const uint64_t end = std::min(view().getSize(), maxSize);
    // Another picture's chunks are not this one's.
    const uint64_t limit = std::min(end, findForward(signature, 8, from, end));
    for (const char* type : {"IDAT", "IEND"}) {
        const uint8_t* pattern = reinterpret_cast<const uint8_t*>(type);
        for (uint64_t at = findForward(pattern, 4, from + 8, limit); at != Utils::patternNotFound;
             at = findForward(pattern, 4, at + 1, limit)) {
            const uint64_t start = at - 4;
            const uint8_t* length = Utils::DataView::fetch(view(), 4, start);
            if (!length) return 0;
            const uint64_t crcAt = at + 4 + uint64_t(be32(length));
            if (crcAt + 4 > limit) continue;
            uint32_t crc = 0;
            if (!Utils::crc32OfRange(view(), at, crcAt - at, crc)) return 0;
            const uint8_t* recorded = Utils::DataView::fetch(view(), 4, crcAt);
            if (recorded && be32(recorded) == crc) return start;
        }
    }
    return 0;
}

uint64_t ContentRecognizerPortableNetworkGraphics::getFileSize() {
    const uint64_t maxSize = contentTypeTable[ctiPortableNetworkGraphics].maxSize;
    // Each chunk: 32-bit length, type, data, CRC. The step is taken in 64
    // bits, so a length near 2^32 cannot bring the walk back to where it is.
    // Whole only at IEND with every chunk's CRC right; a chunk whose CRC
    // fails leaves the file damaged (broken), kept up to IEND. A chain that
    // breaks off or runs out of data once image data began is a cut file,
    // kept up to there; before, no picture.
    bool imageData = false;
    bool damaged = false;
    for (uint64_t pos = 8; pos <= maxSize;) {
        const uint8_t* chunk = Utils::DataView::fetch(view(), 8, pos);
        if (!chunk) return imageData ? endNotFound(view().getSize()) : 0;
        const uint32_t length = be32(chunk);
        const bool end = std::memcmp(chunk + 4, "IEND", 4) == 0;
        if (!end && !isChunkType(chunk + 4)) {
            if (!imageData) return 0;
            // Bytes overwritten in place: the picture's chunks may go on
            // behind them.
            const uint64_t resumed = nextImageChunk(pos, maxSize);
            if (resumed == 0) return endNotFound(pos);
            damaged = true;
            pos = resumed;
            continue;
        }
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) imageData = true;
        // The CRC covers the type and the data.
        const uint64_t crcAt = pos + 8 + uint64_t(length);
        if (crcAt + 4 > maxSize) return 0;
        uint32_t crc = 0;
        const uint8_t* recorded = Utils::crc32OfRange(view(), pos + 4, uint64_t(length) + 4, crc)
                                      ? Utils::DataView::fetch(view(), 4, crcAt)
                                      : nullptr;
        if (!recorded) return imageData || end ? endNotFound(view().getSize()) : 0;
        if (be32(recorded) != crc) damaged = true;
        pos = crcAt + 4;
        if (end) {
            setEnd(damaged ? FileEnd::broken : FileEnd::marked);
            return pos;
        }
    }
    return 0;
}

}  // namespace ContentRecognition
