#pragma once
// Fujifilm RAF raws: sized from the header's JPEG and CFA offsets.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerFujifilmRAF final : public ContentRecognizer {
public:
    explicit ContentRecognizerFujifilmRAF(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
