#pragma once
// Portable Executable images (EXE or DLL), confirmed and sized by the section
// table: the end of the furthest section's raw data.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerPortableExecutable final : public ContentRecognizer {
public:
    explicit ContentRecognizerPortableExecutable(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    bool checkHeader() override;
    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
