#pragma once
// Foveon X3F raws: sized by the section directory, which ends with its own
// offset.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerFoveonX3F final : public ContentRecognizer {
public:
    explicit ContentRecognizerFoveonX3F(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
