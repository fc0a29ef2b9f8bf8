#include "recognition/ContentRecognizers/ContentRecognizerFoveonX3F.h"

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerFoveonX3F::ContentRecognizerFoveonX3F(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiFoveonX3F]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerFoveonX3F::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerFoveonX3F>(view);
}

uint64_t ContentRecognizerFoveonX3F::getFileSize() {
    // The directory ("SECd") is the last part of the file and ends with its
    // own offset; other "SECd" texts are section headers.
    const uint64_t maxSize = contentTypeTable[ctiFoveonX3F].maxSize;
    uint64_t directory = find(view(), "SECd", 0, maxSize);
    if (directory == Utils::patternNotFound) {
        // Cut before its directory: kept up to the next find.
        setEndedByNextFind();
        return 0;
    }
    // Sensor data, sized by the directory that follows it.
    setSizedOverRawData();
    for (;;) {
        const uint32_t low = uint32_t(directory);
        const uint8_t offset[4] = {uint8_t(low), uint8_t(low >> 8), uint8_t(low >> 16), uint8_t(low >> 24)};
        const uint64_t pointer = Utils::findPattern(view(), offset, 4, directory, directory + 512);
        // The pointer to the directory closes the file.
        if (pointer != Utils::patternNotFound) return endAt(pointer + 4, true);
        const uint64_t next = find(view(), "SECd", directory + 4, maxSize);
        if (next == Utils::patternNotFound) return directory + 4;
        directory = next;
    }
}

}  // namespace ContentRecognition
