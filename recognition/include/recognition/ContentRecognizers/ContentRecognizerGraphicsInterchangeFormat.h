#pragma once
// GIF images: sized by walking the blocks to the trailer.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerGraphicsInterchangeFormat final : public ContentRecognizer {
public:
    explicit ContentRecognizerGraphicsInterchangeFormat(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    bool checkHeader() override;
    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
