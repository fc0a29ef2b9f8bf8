#pragma once
#include <cstdint>

// The burn controller's state.
enum BurnState : int32_t {
    bsIdle = 0,               // constructed, not started
    bsWaitingForMedia = 1,    // waiting until the recorder reports a medium
    bsCheckingMedia = 2,      // a medium is there; waiting until it is ready and blank
    bsBuildingImage = 3,      // the burn thread builds the image
    bsInitializingWrite = 4,  // the recorder prepares the write
    bsWriting = 5,
    bsFinalizingWrite = 6,    // the recorder closes the disc
    bsCompletedOK = 7,        // every file is on a disc
    bsFailed = 8,             // stopped with an error or cancelled
};

// "Idle" .. "Failed"; "<Unknown>" for any other value.
const char* getBurnStateName(int32_t state);
