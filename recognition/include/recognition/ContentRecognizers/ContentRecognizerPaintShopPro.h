#pragma once
// Paint Shop Pro images: the end of the block walk of the format's parser.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerPaintShopPro final : public ContentRecognizer {
public:
    explicit ContentRecognizerPaintShopPro(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
