#pragma once
// Kodak CommonInfo raws: header length plus width x height.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerKodakCommonInfoRAW final : public ContentRecognizer {
public:
    explicit ContentRecognizerKodakCommonInfoRAW(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
