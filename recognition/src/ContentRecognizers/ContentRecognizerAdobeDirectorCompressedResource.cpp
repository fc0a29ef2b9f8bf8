/*
 * Sizes the resource from the length its own header records, without walking its content.
 */
#include "recognition/ContentRecognizers/ContentRecognizerAdobeDirectorCompressedResource.h"

#include "fileinf/DataView.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerAdobeDirectorCompressedResource::ContentRecognizerAdobeDirectorCompressedResource(
    Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiAdobeDirectorCompressedResource]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerAdobeDirectorCompressedResource::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerAdobeDirectorCompressedResource>(view);
}

uint64_t ContentRecognizerAdobeDirectorCompressedResource::getFileSize() {
    const uint8_t* length = Utils::DataView::fetchExact(view(), 4, 4);
    // Assembled low byte first, whatever the host's byte order: 10 02 00 00 gives 528, so 536 in
    // all.
    const uint32_t chunk = uint32_t(length[0]) | uint32_t(length[1]) << 8 | uint32_t(length[2]) << 16 |
                           uint32_t(length[3]) << 24;
    // The length leaves out the 8 bytes up to its own end. Widened first, as 0xFFFFFFFF + 8 would
    // wrap to 7 in 32 bits.
    return uint64_t(chunk) + 8;
}

}  // namespace ContentRecognition
