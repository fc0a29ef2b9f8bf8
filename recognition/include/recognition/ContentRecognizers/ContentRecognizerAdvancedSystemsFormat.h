#pragma once
// ASF, WMV and WMA files: the end of the object walk.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerAdvancedSystemsFormat final : public ContentRecognizer {
public:
    explicit ContentRecognizerAdvancedSystemsFormat(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
