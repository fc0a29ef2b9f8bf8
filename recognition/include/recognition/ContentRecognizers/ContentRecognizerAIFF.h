#pragma once
// IFF forms (AIFF, AIFC, 8SVX, 16SV, ILBM, ANIM): the end of the FORM chunk.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerAIFF final : public ContentRecognizer {
public:
    explicit ContentRecognizerAIFF(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
