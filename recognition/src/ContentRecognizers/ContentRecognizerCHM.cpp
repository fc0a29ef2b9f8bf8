/*
 * Recognizes content of the ctiCHM type: the constructor hands the base class that table entry,
 * and the size is whatever FileInf::readCHMFileSize reads through the recognizer's view.
 */
#include "recognition/ContentRecognizers/ContentRecognizerCHM.h"

#include "fileinf/DocumentSizes.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerCHM::ContentRecognizerCHM(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiCHM]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerCHM::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerCHM>(view);
}

uint64_t ContentRecognizerCHM::getFileSize() { return FileInf::readCHMFileSize(view()); }

}  // namespace ContentRecognition
