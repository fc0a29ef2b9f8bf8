#pragma once
// RAR archives, sized by the block walk.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerRoshalArchive final : public ContentRecognizer {
public:
    explicit ContentRecognizerRoshalArchive(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
