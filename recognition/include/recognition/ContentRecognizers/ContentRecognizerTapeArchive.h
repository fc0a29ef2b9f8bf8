#pragma once
// tar archives ("ustar" at 257, or the old form's checksum end at 154).
// Headers are told by their numeric fields and their checksum; the walk goes from header to header over the members' data and ends
// after the two zero blocks that close the archive, plus the zero blocks that
// pad it to its next 10,240-byte record.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerTapeArchive final : public ContentRecognizer {
public:
    static constexpr uint32_t blockSize = 512;
    static constexpr uint32_t recordSize = 10240;

    explicit ContentRecognizerTapeArchive(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    bool checkHeader() override;
    uint64_t getFileSize() override;

    // The size field of a valid header at the offset (at most 2^31 - 1), or
    // -1 when a tested field is not numeric, the checksum is wrong or the
    // size is negative. Throws
    // Utils::DataAccessError when the header cannot be read.
    int64_t checkHeaderAt(uint64_t offset);

    // Up to `width` characters: digits, ended early (and passed) by a NUL or
    // a blank.
    static bool isNumericField(const uint8_t* text, uint32_t width);
    // Leading blanks, an optional sign, then octal digits up to the first other
    // character; saturates at 2^31 - 1 (and at -2^31). Locale-free.
    static int64_t readOctal(const uint8_t* text, uint32_t width);

private:
    // A whole block of zeros at the offset; false when it cannot be read.
    bool isZeroBlock(uint64_t offset);
};

}  // namespace ContentRecognition
