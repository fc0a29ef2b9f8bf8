#pragma once
// Ogg streams: the end of the page walk, whole only with every page's
// checksum right.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"
#include "recognition/ContentRecognizers/MediaReads.h"

namespace ContentRecognition {

class ContentRecognizerOGG final : public ContentRecognizer {
public:
    explicit ContentRecognizerOGG(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    // Parses once and keeps the parser unless the data is not an Ogg stream.
    bool checkHeader() override;
    // The kept parser's end; checks the header first when not done yet.
    uint64_t getFileSize() override;

private:
    MediaReads::KeptParser m_parser;
};

}  // namespace ContentRecognition
