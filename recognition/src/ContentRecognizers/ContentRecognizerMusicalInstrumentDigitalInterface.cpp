#include "recognition/ContentRecognizers/ContentRecognizerMusicalInstrumentDigitalInterface.h"

#include <cstring>

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerMusicalInstrumentDigitalInterface::ContentRecognizerMusicalInstrumentDigitalInterface(
    Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiMusicalInstrumentDigitalInterface]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerMusicalInstrumentDigitalInterface::create(
    Utils::DataView* view) {
    return std::make_unique<ContentRecognizerMusicalInstrumentDigitalInterface>(view);
}

uint64_t ContentRecognizerMusicalInstrumentDigitalInterface::getFileSize() {
    // Header chunk: "MThd", length, format, track count at 10, division. Its
    // length field is not read: the header is taken as 14 bytes.
    constexpr uint64_t headerSize = 14;
    const uint32_t tracks = be16(read(view(), 10, 2));
    const uint64_t maxSize = contentTypeTable[ctiMusicalInstrumentDigitalInterface].maxSize;
    uint64_t pos = headerSize;
    bool closed = true;
    for (uint32_t t = 0; t < tracks; ++t) {
        const uint8_t* chunk = Utils::DataView::fetch(view(), 8, pos);
        if (!chunk) return endNotFound(pos);
        if (std::memcmp(chunk, "MTrk", 4) != 0) return t == 0 ? pos : endNotFound(pos);
        // Summed in 64 bits, so that every chunk moves the walk forward (a
        // length near 4 GiB must not wrap it back); past the type's largest
        // file the walk ends, and the analyzer refuses that size.
        const uint64_t length = be32(chunk + 4);
        pos += 8 + length;
        if (pos > maxSize) return pos;
        // Every track closes with its end-of-track event (FF 2F 00).
        const uint8_t* last = length >= 3 ? Utils::DataView::fetch(view(), 3, pos - 3) : nullptr;
        if (!last || last[0] != 0xFF || last[1] != 0x2F || last[2] != 0) closed = false;
    }
    return endIfProven(pos, closed);
}

}  // namespace ContentRecognition
