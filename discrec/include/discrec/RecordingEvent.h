#pragma once
// Progress of a recording, as the recorder hands it to its listener.
#include <cstdint>

namespace DiscRec {

enum WriteAction : int32_t {
    waValidating = 0,
    waFormatting = 1,
    waInitializing = 2,
    waCalibrating = 3,
    waWriting = 4,
    waFinalizing = 5,
    waCompleted = 6,
};

// "Validating" .. "Completed"; "<Unknown>" for any other value.
const char* getWriteActionName(int32_t action);

struct RecordingEvent {
    int32_t action = waValidating;  // a WriteAction
    float fraction = 0.0f;          // part of the image written, 0..1
};

// Receives the progress of one write and says whether it is to stop. Called
// on the writing thread while Device::write runs; must not call back into the
// write. Progress comes only once the recording has begun.
class RecordingEventHandler {
public:
    virtual ~RecordingEventHandler() = default;
    // The handler copies what it needs before it returns.
    virtual void onRecordingProgress(const RecordingEvent& event) = 0;
    // Asked before the write and while it runs (a few times a second); true
    // stops it: the medium is left as far as it was written (incomplete) and
    // the write gives resCancelled. Any thread may make it true.
    virtual bool isStopRequested() { return false; }
};

}  // namespace DiscRec
