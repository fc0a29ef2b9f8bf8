#pragma once
// Minolta MRW raws: the header block plus the packed raw data.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerMinoltaMRW final : public ContentRecognizer {
public:
    explicit ContentRecognizerMinoltaMRW(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
