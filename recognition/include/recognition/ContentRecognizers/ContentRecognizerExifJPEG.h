#pragma once
// JPEG files with an Exif APP1 segment among the leading APPn segments.
// checkHeader finds the segment; getFileSize (on the same object) walks the
// JPEG, and extends or replaces its end for camera models whose files do not
// follow the marker structure, for the following images a multi-picture
// file's index names (each checked as a photo), and for two kinds of trailers. The walk is bounded by the type's maximum size
// plus a margin, so a damaged JPEG in front of a huge empty area costs
// bounded work.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerExifJPEG final : public ContentRecognizer {
public:
    explicit ContentRecognizerExifJPEG(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    bool checkHeader() override;
    // 0 unless checkHeader found the Exif segment first.
    uint64_t getFileSize() override;

    uint64_t getExifOffset() const { return m_exifOffset; }

private:
    // Offset of the 0xFF of the Exif APP1 marker; 0 = none found.
    uint64_t m_exifOffset = 0;
};

}  // namespace ContentRecognition
