#pragma once
// Adaptive Multi-Rate speech: the end of the frame walk.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerAMR final : public ContentRecognizer {
public:
    explicit ContentRecognizerAMR(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
