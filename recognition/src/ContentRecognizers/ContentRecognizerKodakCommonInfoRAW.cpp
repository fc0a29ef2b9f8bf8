/*
 * Sizes a raw image purely from its header fields, as header length plus one byte per pixel.
 */
#include "recognition/ContentRecognizers/ContentRecognizerKodakCommonInfoRAW.h"

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerKodakCommonInfoRAW::ContentRecognizerKodakCommonInfoRAW(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiKodakCommonInfoRAW]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerKodakCommonInfoRAW::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerKodakCommonInfoRAW>(view);
}

uint64_t ContentRecognizerKodakCommonInfoRAW::getFileSize() {
    // Header length, then width x height bytes of raw data.
    const uint32_t header = le16(read(view(), 84, 2));
    const uint8_t* dimensions = read(view(), 88, 4);
    // Unsigned 32 bits hold even the largest case: 65535 x 65535 + 65535 = 4294901760. Without the
    // cast the product could exceed a signed int.
    return uint32_t(header + uint32_t(le16(dimensions)) * le16(dimensions + 2));
}

}  // namespace ContentRecognition
