#pragma once
// Any other JPEG, whatever marker follows its start of image: sized by
// searching for the end-of-image marker after the leading APPn segments,
// within the type's maximum size.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerGenericJPEG final : public ContentRecognizer {
public:
    explicit ContentRecognizerGenericJPEG(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    bool checkHeader() override;
    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
