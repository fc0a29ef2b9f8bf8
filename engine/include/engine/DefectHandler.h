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
    // The edges of the area of `blockCount` blocks from `firstBlock` were
    // asked again, after the rest was read: `leftCount` blocks from `leftFirst`
    // inside it are still given up, the others read; `elapsedMs` more were
    // spent on its reads.
    virtual void handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst,
                                             uint64_t leftCount, uint64_t elapsedMs) {
        (void)firstBlock;
        (void)blockCount;
        (void)leftFirst;
        (void)leftCount;
        (void)elapsedMs;
    }
    // Of the blocks just told given up (handleUnreadableArea, or left by
    // handleUnreadableAreaRetried), the `blockCount` from `firstBlock` did not
    // fail the two reads of their own that give a block up: the time for their
    // area ran out before each was asked alone twice, so they are not known to
    // be unreadable. Each report of an area above takes back what was told of
    // its blocks before.
    virtual void handleBlocksNotAsked(uint64_t firstBlock, uint64_t blockCount) {
        (void)firstBlock;
        (void)blockCount;
    }
};

}  // namespace DeviceUtils
