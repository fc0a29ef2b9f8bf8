#pragma once
// Bounds a run of blocks that cannot be read, in a bounded number of reads.
//
// Reading a failing area block by block costs one wait per block where the
// medium's reads hang until a time-out. Instead, from the block whose read just
// failed, single blocks are asked ahead of it at growing distances (1, 2, 4, ...)
// until one reads; the blocks before that one are then read backwards down to
// the last that fails, which ends the area. The area's two edges are finally
// asked again, inwards, while the time allowed lasts: a block is given up once
// two of its own reads failed, so one that failed once and reads the second time
// gives its bytes. The blocks in between are given up without being asked.
//
// A failed area of N blocks costs about log2(N) + 4 failed reads; every block
// outside it is read (or left to the caller's own read).
#include <cstdint>

#include "framework/ResultCode.h"

namespace Devices {

// What the search reads with. Each call asks the medium for one block (past any
// cache of it) and keeps its bytes where the caller wants them.
class BlockProbe {
public:
    virtual ~BlockProbe() = default;
    virtual ResultCode readBlock(uint64_t block) = 0;
    // Checked before every read: true ends the search at once.
    virtual bool stopped() = 0;
};

struct UnreadableArea {
    // The blocks given up [first, end); empty when the edges all read.
    uint64_t first = 0;
    uint64_t end = 0;
    // The code of the first failure; resNotReady from `notReadyFrom` on.
    ResultCode code = resOK;
    // The first block where the medium stopped answering (resNotReady): the
    // search asked nothing past it, and the area runs to `limit`.
    uint64_t notReadyFrom = UINT64_MAX;
    // The search ended on stopped(): the area is not known.
    bool stopped = false;
    uint32_t failedReads = 0;
    uint32_t reads = 0;
    // Failed reads of the first and of the last block given up, so far.
    uint32_t firstFailures = 0;
    uint32_t lastFailures = 0;
    uint64_t elapsedMs = 0;
};

struct AreaSearchLimits {
    // Blocks at or past it are never asked (the medium's end, or the caller's).
    uint64_t limit = 0;
    // Time for asking the edges again, counted from the start of the search.
    uint64_t edgeBudgetMs = 30000;
};

// `failed` is a block whose read just failed with `code` (not resNotReady).
// With an edge budget of 0 the area is only bounded: its edges, each failed
// once, can be asked again later with retryUnreadableEdges.
UnreadableArea findUnreadableArea(uint64_t failed, ResultCode code, const AreaSearchLimits& limits, BlockProbe& probe);

// Asks the edges of an area found before again, inwards, for at most
// `budgetMs`: a block is given up after its second failed read, counting
// those of the search (and each edge is asked at least once more). [first, end) shrinks by the blocks that read;
// reads, failedReads and elapsedMs grow. A stop, or a block where the medium
// stopped answering, ends the asking (`stopped`, `notReadyFrom`) and keeps
// what is given up so far.
void retryUnreadableEdges(UnreadableArea& area, uint64_t budgetMs, BlockProbe& probe);

}  // namespace Devices
