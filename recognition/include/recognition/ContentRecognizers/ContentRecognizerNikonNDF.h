#pragma once
// Nikon NDF files: sized by the first end-of-image marker after the header.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerNikonNDF final : public ContentRecognizer {
public:
    explicit ContentRecognizerNikonNDF(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
