#pragma once
// MPEG program streams (MPEG-1, MPEG-2, camcorder MOD): the end of the pack walk.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerMPEG final : public ContentRecognizer {
public:
    explicit ContentRecognizerMPEG(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
