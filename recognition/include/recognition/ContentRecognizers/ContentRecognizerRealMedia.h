#pragma once
// RealMedia files (video or audio): the end of the chunk walk.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerRealMedia final : public ContentRecognizer {
public:
    explicit ContentRecognizerRealMedia(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
