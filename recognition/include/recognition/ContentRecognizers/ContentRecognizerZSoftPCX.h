#pragma once
// PCX images: sized by decoding the run-length data, plus a trailing palette.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerZSoftPCX final : public ContentRecognizer {
public:
    explicit ContentRecognizerZSoftPCX(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    bool checkHeader() override;
    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
