#pragma once
// Canon CRW raws: sized by searching the end of the CIFF root heap after the
// camera's "Canon" make text.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerCanonCRW final : public ContentRecognizer {
public:
    explicit ContentRecognizerCanonCRW(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;

private:
    // Does a heap's table end exactly at p, with at least two of the tags
    // every root heap holds?
    bool isHeapEnd(uint32_t p);
    uint32_t read32(uint64_t at);
    uint32_t read16(uint64_t at);

    bool m_bigEndian = false;
    uint32_t m_headerLength = 0;
};

}  // namespace ContentRecognition
