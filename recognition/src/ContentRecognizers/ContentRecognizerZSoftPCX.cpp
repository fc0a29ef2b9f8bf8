#include "recognition/ContentRecognizers/ContentRecognizerZSoftPCX.h"

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerZSoftPCX::ContentRecognizerZSoftPCX(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiZSoftPCX]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerZSoftPCX::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerZSoftPCX>(view);
}

namespace {

// Header (128 bytes): version at 1, encoding at 2, bits per pixel at 3,
// window yMin at 6 and yMax at 10, planes at 65, bytes per line at 66.
constexpr uint32_t headerSize = 128;
constexpr uint32_t chunkSize = 128;
constexpr uint8_t paletteMarker = 0x0C;
constexpr uint32_t paletteBytes = 769;  // the marker and 256 RGB entries

bool headPasses(const uint8_t* head) {
    const uint8_t version = head[1], bits = head[3];
    return (version == 0 || (version >= 2 && version <= 5)) && head[2] == 1 &&
           (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

}  // namespace

bool ContentRecognizerZSoftPCX::preFilter(const uint8_t* head) { return headPasses(head); }

bool ContentRecognizerZSoftPCX::checkHeader() {
    const uint8_t* header = read(view(), 0, headerSize);
    const uint8_t planes = header[65];
    return headPasses(header) && (planes == 1 || planes == 3 || planes == 4);
}

uint64_t ContentRecognizerZSoftPCX::getFileSize() {
    const uint64_t maxSize = contentTypeTable[ctiZSoftPCX].maxSize;
    const uint8_t* header = read(view(), 0, headerSize);
    const uint8_t planes = header[65], bits = header[3];
    const uint32_t total = uint32_t(le16(header + 10) - le16(header + 6) + 1) * le16(header + 66) * planes;

    // Run-length data read in 128-byte chunks: a byte with both top bits set
    // repeats the next byte (its low 6 bits) times.
    uint64_t pos = headerSize;
    const uint8_t* chunk = nullptr;
    uint64_t chunkStart = 0;
    for (uint32_t count = 0; count < total;) {
        // A run of empty repeats may make no progress in count, but pos always
        // moves on, and the walk ends at the type's largest file.
        if (pos > maxSize) return 0;
        if (chunk == nullptr || pos >= chunkStart + chunkSize) {
            chunk = read(view(), pos, chunkSize);
            chunkStart = pos;
        }
        const uint8_t c = chunk[pos - chunkStart];
        pos += 1;
        if ((c & 0xC0) == 0xC0) {
            pos += 1;
            count += c & 0x3F;
        } else {
            count += 1;
        }
    }
    // The run-length codes decode to any count from any bytes: only the
    // palette's marker right where they end proves the end.
    const uint8_t* marker = planes == 1 && bits == 8 ? Utils::DataView::fetch(view(), 1, pos) : nullptr;
    if (marker && *marker == paletteMarker) return endAt(pos + paletteBytes, true);
    return endIfProven(pos, false);
}

}  // namespace ContentRecognition
