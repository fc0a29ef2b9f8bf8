/*
 * Sizes the file by searching for the JPEG end-of-image marker, FF D9, behind the first segment.
 */
#include "recognition/ContentRecognizers/ContentRecognizerNikonNDF.h"

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerNikonNDF::ContentRecognizerNikonNDF(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiNikonNDF]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerNikonNDF::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerNikonNDF>(view);
}

uint64_t ContentRecognizerNikonNDF::getFileSize() {
    // Starting past the segment keeps an FF D9 inside it from being taken as the end: a length of
    // 16 starts the search at 20.
    const uint64_t from = uint64_t(be16(read(view(), 4, 2))) + 4;
    const uint64_t found = find(view(), "\xFF\xD9", from, contentTypeTable[ctiNikonNDF].maxSize);
    // The two marker bytes belong to the file.
    return found == Utils::patternNotFound ? 0 : found + 2;
}

}  // namespace ContentRecognition
