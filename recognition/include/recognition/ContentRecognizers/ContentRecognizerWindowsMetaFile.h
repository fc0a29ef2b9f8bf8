#pragma once
// Placeable and enhanced metafiles: the length their header states.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerWindowsMetaFile final : public ContentRecognizer {
public:
    explicit ContentRecognizerWindowsMetaFile(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
