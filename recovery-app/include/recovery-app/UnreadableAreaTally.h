#pragma once
// The unreadable areas a scan met so far: how many, their blocks given up and
// the time spent reading them (from the failed read that met each to the end
// of its search).
#include <algorithm>
#include <cstdint>

namespace KXApp {

struct UnreadableAreaTally {
    uint64_t areas = 0;
    uint64_t blocks = 0;
    uint64_t elapsedMs = 0;
    // Of `blocks`, those never asked alone (the time for their area ran out):
    // not known to be unreadable.
    uint64_t notAskedBlocks = 0;

    void add(uint64_t blockCount, uint64_t spentMs) {
        ++areas;
        blocks += blockCount;
        elapsedMs += spentMs;
    }
    // An area asked again once the rest was read: `blocksLeft` of its
    // `blocksBefore` are still given up.
    void retried(uint64_t blocksBefore, uint64_t blocksLeft, uint64_t spentMs) {
        const uint64_t read = blocksBefore > blocksLeft ? blocksBefore - blocksLeft : 0;
        blocks -= std::min(blocks, read);
        if (blocksLeft == 0 && areas > 0) --areas;
        elapsedMs += spentMs;
    }
    bool operator==(const UnreadableAreaTally&) const = default;
};

}  // namespace KXApp
