#pragma once
// DWG drawings of the versions the DWG parser knows, sized by its end rules.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerAutocadDrawing final : public ContentRecognizer {
public:
    explicit ContentRecognizerAutocadDrawing(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
