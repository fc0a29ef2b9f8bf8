#pragma once
// ar archives and Debian packages, sized by the member walk.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerUnixArchive final : public ContentRecognizer {
public:
    explicit ContentRecognizerUnixArchive(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
