#pragma once
// PNG images: sized by walking the chunks to IEND, each chunk's CRC checked.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerPortableNetworkGraphics final : public ContentRecognizer {
public:
    explicit ContentRecognizerPortableNetworkGraphics(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    uint64_t getFileSize() override;

private:
    // The start of the first image-data or end chunk past `from` whose CRC
    // holds, before another picture's signature; 0 when there is none.
    uint64_t nextImageChunk(uint64_t from, uint64_t maxSize);
};

}  // namespace ContentRecognition
