#pragma once
// Told by the block cache's read-ahead thread that reading a segment failed; the
// segment reads as zeros (or, for a programming error, as unavailable). Called on
// the read-ahead thread.
#include <cstdint>

#include "framework/ResultCode.h"

namespace DeviceUtils {

class DefectHandler {
public:
    virtual ~DefectHandler() = default;
    // `code` is the reader's result; the blocks are those of the medium the
    // segment covers (only the existing ones for the last segment).
    virtual void handleDefect(ResultCode code, uint64_t firstBlock, uint32_t blockCount) = 0;
    // A failing area was bounded: its `blockCount` blocks from `firstBlock` are
    // given up (each also told through handleDefect), after `elapsedMs` spent
    // on its reads, from the failed read that met it to the end of its search.
    virtual void handleUnreadableArea(uint64_t firstBlock, uint64_t blockCount, uint64_t elapsedMs) {
        (void)firstBlock;
        (void)blockCount;
        (void)elapsedMs;
    }
};

}  // namespace DeviceUtils
