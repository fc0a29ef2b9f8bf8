#pragma once
// Standard MIDI files: the 14-byte header chunk and the track chunks it counts.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerMusicalInstrumentDigitalInterface final : public ContentRecognizer {
public:
    explicit ContentRecognizerMusicalInstrumentDigitalInterface(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    // The end of the last counted "MTrk" chunk, or the offset of the first
    // counted chunk that is not one.
    uint64_t getFileSize() override;
};

}  // namespace ContentRecognition
