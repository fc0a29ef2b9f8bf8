#pragma once
// The unreadable areas a scan met so far: how many, their blocks given up and
// the time spent reading them (from the failed read that met each to the end
// of its search).
#include <cstdint>

namespace KXApp {

struct UnreadableAreaTally {
    uint64_t areas = 0;
    uint64_t blocks = 0;
    uint64_t elapsedMs = 0;

    void add(uint64_t blockCount, uint64_t spentMs) {
        ++areas;
        blocks += blockCount;
        elapsedMs += spentMs;
    }
    bool operator==(const UnreadableAreaTally&) const = default;
};

}  // namespace KXApp
