#pragma once
// Compiled HTML help files, sized by the file size their header records.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerCHM final : public ContentRecognizer {
public:
    explicit ContentRecognizerCHM(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
