#pragma once
// ZIP archives and the office documents and Java archives built on them, sized
// by the ZIP walk (an archive without its end record is sized too, partial);
// whole only when every member holds its recorded CRC-32.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerZIP final : public ContentRecognizer {
public:
    explicit ContentRecognizerZIP(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
