/*
 * Recognizes the format by two marker bytes, with one test shared by the pre-filter and the header
 * check, and takes the file size from a header field.
 */
#include "recognition/ContentRecognizers/ContentRecognizerKodakDC2.h"

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerKodakDC2::ContentRecognizerKodakDC2(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiKodakDC2]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerKodakDC2::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerKodakDC2>(view);
}

namespace {

// Reads up to offset 29, so a caller must supply at least 30 bytes; checkHeader reads 32.
bool isMarked(const uint8_t* head) { return head[28] == 0xFF && head[29] == 0xFF; }

}  // namespace

bool ContentRecognizerKodakDC2::preFilter(const uint8_t* head) { return isMarked(head); }

bool ContentRecognizerKodakDC2::checkHeader() { return isMarked(read(view(), 0, 32)); }

uint64_t ContentRecognizerKodakDC2::getFileSize() { return le32(read(view(), 6, 4)); }

}  // namespace ContentRecognition
