#pragma once
// QuickTime movies and ISO media files: the end of the top-level atom walk.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"
#include "recognition/ContentRecognizers/MediaReads.h"

namespace ContentRecognition {

class ContentRecognizerQuickTime final : public ContentRecognizer {
public:
    explicit ContentRecognizerQuickTime(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    // Parses once and keeps the parser unless the data is not the format.
    bool checkHeader() override;
    // The kept parser's end, or 0 when checkHeader has kept none; marked
    // when the atoms hold the file's index and end inside the data.
    uint64_t getFileSize() override;

private:
    MediaReads::KeptParser m_parser;
};

}  // namespace ContentRecognition
