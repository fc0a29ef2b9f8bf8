#pragma once
// Director files: a little-endian "XFIR" container chunk, sized by its length
// field plus the 8 bytes of the chunk header the field does not count.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerAdobeDirectorCompressedResource final : public ContentRecognizer {
public:
    explicit ContentRecognizerAdobeDirectorCompressedResource(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
