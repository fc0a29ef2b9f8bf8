#pragma once
// What the owner of a burn controller (the burn window) offers it. Called on
// the UI thread from within the controller's startBurn(), tick() and cancel().
#include <cstdint>

#include "discrec/BurnState.h"

class BurnUI {
public:
    virtual ~BurnUI() = default;
    // After every change of state; the owner may read the controller's counters
    // and error code, and may run a modal loop (a nested tick does nothing).
    virtual void onStateChanged(BurnState state) = 0;
    // Write progress in whole percent, 0 to 100.
    virtual void onWriteProgress(int32_t percent) = 0;
    // The blank medium loaded has no room for any pending file; `smallestFile`
    // is the size in bytes of the smallest one. Once per medium.
    virtual void onMediaTooSmall(uint64_t smallestFile) = 0;
};
