#pragma once
// PDF, Illustrator and EPS documents, sized after their last end-of-file
// marker; a PDF is whole only when its cross-reference points at its own
// objects (FileInf::pdfCrossReferenceHolds).
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerPDF final : public ContentRecognizer {
public:
    explicit ContentRecognizerPDF(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
