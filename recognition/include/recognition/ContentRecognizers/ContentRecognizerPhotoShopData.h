#pragma once
// Photoshop documents: sized by the sections and the image data.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerPhotoShopData final : public ContentRecognizer {
public:
    explicit ContentRecognizerPhotoShopData(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;

private:
    // The end its sections and image data give; 0 when they do not hold.
    uint64_t sizeFromSections();
};

}  // namespace ContentRecognition
