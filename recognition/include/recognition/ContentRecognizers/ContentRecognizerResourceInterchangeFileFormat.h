#pragma once
// RIFF and RIFX files (AVI, WAV, WebP, ...): the size in the header, trusted.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerResourceInterchangeFileFormat final : public ContentRecognizer {
public:
    explicit ContentRecognizerResourceInterchangeFileFormat(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    // "RIFF" (little-endian) or "RIFX" (big-endian).
    bool checkHeader() override;
    // The chunk size + 8, as a 32-bit value; the form type gives the FileType.
    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
