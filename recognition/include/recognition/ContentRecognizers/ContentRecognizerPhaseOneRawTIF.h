#pragma once
// Phase One raws: the size is the end of the tag directory.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerPhaseOneRawTIF final : public ContentRecognizer {
public:
    explicit ContentRecognizerPhaseOneRawTIF(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    bool checkHeader() override;
    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
