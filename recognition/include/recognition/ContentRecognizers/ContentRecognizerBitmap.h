#pragma once
// Windows bitmaps: the header's file size, or one computed from the picture.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerBitmap final : public ContentRecognizer {
public:
    explicit ContentRecognizerBitmap(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    bool checkHeader() override;
    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
