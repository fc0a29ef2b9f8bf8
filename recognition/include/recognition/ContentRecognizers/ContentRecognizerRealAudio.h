#pragma once
// RealAudio files: the end the parser finds.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerRealAudio final : public ContentRecognizer {
public:
    explicit ContentRecognizerRealAudio(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
