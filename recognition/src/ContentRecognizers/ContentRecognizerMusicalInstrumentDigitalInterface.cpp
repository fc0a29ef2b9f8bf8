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
    for (uint32_t t = 0; t < tracks; ++t) {
        const uint8_t* chunk = read(view(), pos, 8);
        if (std::memcmp(chunk, "MTrk", 4) != 0) return pos;
        // Summed in 64 bits, so that every chunk moves the walk forward (a
        // length near 4 GiB must not wrap it back); past the type's largest
        // file the walk ends, and the analyzer refuses that size.
        pos += 8 + uint64_t(be32(chunk + 4));
        if (pos > maxSize) return pos;
    }
    return pos;
}

}  // namespace ContentRecognition
