#pragma once
// Cabinet archives, sized by the total size their header records when their
// folders' data blocks bear it out; otherwise they end with their last whole
// data block, and a header that makes no sense gives no file.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerCabinet final : public ContentRecognizer {
public:
    explicit ContentRecognizerCabinet(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
