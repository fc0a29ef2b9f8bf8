#pragma once
// Cabinet archives, sized by the total size their header records.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerCabinet final : public ContentRecognizer {
public:
    explicit ContentRecognizerCabinet(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
