#pragma once
// Icons and cursors: the end of the last image of the directory.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerIconCursor final : public ContentRecognizer {
public:
    explicit ContentRecognizerIconCursor(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
