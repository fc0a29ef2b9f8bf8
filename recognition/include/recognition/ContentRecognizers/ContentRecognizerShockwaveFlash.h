#pragma once
// Flash movies, sized by their announced length (compressed ones by
// inflating the body up to it).
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerShockwaveFlash final : public ContentRecognizer {
public:
    explicit ContentRecognizerShockwaveFlash(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
