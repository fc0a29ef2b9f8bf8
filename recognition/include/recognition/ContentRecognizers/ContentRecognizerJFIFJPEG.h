#pragma once
// JPEG files opened by a JFIF (or CJFX) APP0 segment that is not directly
// followed by an Exif APP1 segment (those are left to the Exif recognizer).
// Sized by a walk of the marker structure, bounded by the type's maximum size
// plus a margin; a file without its end-of-image marker is not sized.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerJFIFJPEG final : public ContentRecognizer {
public:
    explicit ContentRecognizerJFIFJPEG(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    bool checkHeader() override;
    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
