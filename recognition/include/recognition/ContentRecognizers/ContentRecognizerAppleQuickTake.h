#pragma once
// Apple QuickTake images: the end the parser finds.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerAppleQuickTake final : public ContentRecognizer {
public:
    explicit ContentRecognizerAppleQuickTake(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
