#pragma once
// PDF, Illustrator and EPS documents, sized after their last end-of-file marker.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerPDF final : public ContentRecognizer {
public:
    explicit ContentRecognizerPDF(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
