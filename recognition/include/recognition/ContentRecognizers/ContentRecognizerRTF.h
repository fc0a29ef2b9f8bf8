#pragma once
// RTF documents, sized where their outermost group closes, plus a trailing
// CR LF NUL when one follows.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerRTF final : public ContentRecognizer {
public:
    explicit ContentRecognizerRTF(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
