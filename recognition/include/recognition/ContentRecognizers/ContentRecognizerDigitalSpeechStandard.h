#pragma once
// Digital Speech Standard recordings (DSS, DS2): the end of the block walk.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerDigitalSpeechStandard final : public ContentRecognizer {
public:
    explicit ContentRecognizerDigitalSpeechStandard(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
