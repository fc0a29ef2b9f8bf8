#pragma once
// Windows bitmaps of every information-header version: the header's file
// size, or one computed from the picture; run-length images end with their
// end-of-bitmap code.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerBitmap final : public ContentRecognizer {
public:
    explicit ContentRecognizerBitmap(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    bool checkHeader() override;
    uint64_t getFileSize() override;

private:
    // Just past the end-of-bitmap code of the run-length data at `from`, its
    // runs and moves kept inside the picture of `width` by `height` pixels,
    // read no further than `limit`; 0 when the codes break off or leave the
    // picture first.
    uint64_t runLengthEnd(uint64_t from, uint64_t limit, bool fourBits, uint64_t width, uint64_t height);
    // Whether the bytes [from, to) are all zeros and can be read.
    bool restIsZeros(uint64_t from, uint64_t to);
};

}  // namespace ContentRecognition
