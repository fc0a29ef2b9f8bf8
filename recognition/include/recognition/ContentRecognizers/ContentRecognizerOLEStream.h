#pragma once
// Compound files (older office documents), sized by the FAT walk.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerOLEStream final : public ContentRecognizer {
public:
    explicit ContentRecognizerOLEStream(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
