#include "recognition/ContentRecognizers/ContentRecognizerPhotoShopData.h"

#include "ContentRecognizers/ImageReads.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerPhotoShopData::ContentRecognizerPhotoShopData(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiPhotoShopData]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerPhotoShopData::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerPhotoShopData>(view);
}

namespace {

// Sizes at which the end lands for the documents of one old release.
constexpr uint64_t cs1Sizes[] = {12582980, 33292868, 44390468};

}  // namespace

uint64_t ContentRecognizerPhotoShopData::getFileSize() {
    // Sections that lead past what can be read or past the type's largest
    // file: cut or damaged, kept up to the next find.
    uint64_t size = 0;
    try {
        size = sizeFromSections();
    } catch (const Utils::DataAccessError&) {
        size = 0;
    }
    if (size != 0 && size <= contentTypeTable[ctiPhotoShopData].maxSize) return size;
    // A document of version 1 or 2 all the same.
    const uint8_t* header = Utils::DataView::fetch(view(), 6, 0);
    if (header && (be16(header + 4) == 1 || be16(header + 4) == 2)) setEndedByNextFind();
    return 0;
}

uint64_t ContentRecognizerPhotoShopData::sizeFromSections() {
    const uint64_t maxSize = contentTypeTable[ctiPhotoShopData].maxSize;
    setFileType(ftPSD);
    const uint8_t* header = read(view(), 0, 26);
    const uint64_t channels = be16(header + 12);
    const uint64_t height = be32(header + 14);
    const uint64_t width = be32(header + 18);
    const uint64_t depth = be16(header + 22);

    // Colour-mode data, image resources, layer and mask information: each a
    // 32-bit length and its bytes.
    uint64_t pos = 26;
    for (int section = 0; section < 3; ++section) pos += uint64_t(be32(read(view(), pos, 4))) + 4;
    const uint32_t compression = be16(read(view(), pos, 2));
    pos += 2;
    if (compression == 0) {
        pos += depth / 8 * width * height * channels;
    } else if (compression == 1) {
        // A 16-bit byte count per row and channel. The count of rows comes
        // from the header: a table that alone runs past the type's largest
        // file is not read.
        const uint32_t rows = uint32_t(channels * height);
        if (pos + 2ull * rows > maxSize) return 0;
        uint32_t sum = 0;
        for (uint32_t row = 0; row < rows; ++row, pos += 2) sum += be16(read(view(), pos, 2));
        pos += sum;
    } else {
        return 0;  // not a compression there
    }
    for (uint64_t size : cs1Sizes)
        if (pos == size) setFileType(ftCS1);
    return pos;
}

}  // namespace ContentRecognition
