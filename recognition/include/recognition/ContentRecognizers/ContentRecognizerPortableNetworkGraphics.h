#pragma once
// PNG images: sized by walking the chunks to IEND.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerPortableNetworkGraphics final : public ContentRecognizer {
public:
    explicit ContentRecognizerPortableNetworkGraphics(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
