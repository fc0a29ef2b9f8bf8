#pragma once
// Bounds a run of blocks that cannot be read, in a bounded number of reads, and
// reads what it skipped.
//
// The area is a map of blocks: each is untried, read, or failed (a read of that
// block alone failed). Only a failed read of a block alone makes it failed: a
// request over several blocks that fails tells nothing about any one of them.
//
// Reading a failing area block by block costs one wait per block where the
// medium's reads hang until a time-out. Instead, from the block whose read just
// failed, single blocks are asked ahead of it at growing distances (1, 2, 4, ...)
// until one reads; the blocks before that one are then read backwards in
// growing requests (1, 2, 4, ... blocks) until a request fails. Everything
// between stays untried: bounding skips blocks, it never condemns them.
//
// The skipped blocks are then read while the time allowed lasts (counted from
// the last read that brought blocks back), the longest untried run first.
// While reads fail at once, a run is read in requests of up to kMaxRunBlocks
// blocks, halved where one fails down to single blocks. Once a read has hung
// (kQuickFailureMs), the runs beside blocks read come first, read from that
// side in growing requests to their first block that fails alone; then a
// run's middle block is asked alone: where it reads, the blocks on each side
// are read the same way; where it fails, each half waits its turn. So the
// readable blocks at an area's edge, and a readable stretch between two
// hanging areas, are read in a few reads, before the time runs out on the
// areas. A block is given up (failed) after kFailuresToGiveUp failed
// reads of its own: one whose read failed at once is asked again at once (a
// reader whose request fails once and works the second time gives it then),
// one whose read hung at the end, once every run was asked. Where the
// search's failed reads were slow (a hanging medium), nothing more is read
// now: the caller asks again later with retryUnreadableArea. A block whose
// time ran out before its reads were made is not known to be unreadable
// (blocksNotKnown).
//
// A hanging area of N blocks costs about log2(N) + 2 failed reads to bound;
// every block outside it is read (or left to the caller's own read).
#include <cstdint>
#include <map>
#include <vector>

#include "framework/ResultCode.h"

namespace Devices {

// The largest request the reading of skipped blocks makes.
inline constexpr uint32_t kMaxRunBlocks = 256;
// Failed reads of a block alone after which it is given up as unreadable.
inline constexpr uint32_t kFailuresToGiveUp = 2;
// A block's failed read answered within this is asked again at once.
inline constexpr uint64_t kQuickFailureMs = 100;

// What the search reads with. Each call asks the medium (past any cache of it)
// and keeps the bytes of what it read where the caller wants them.
class BlockProbe {
public:
    virtual ~BlockProbe() = default;
    virtual ResultCode readBlock(uint64_t block) = 0;
    // [first, first + count) in one request (count <= kMaxRunBlocks); resOK
    // only when every block read. The default asks block by block and stops
    // at the first failure.
    virtual ResultCode readBlocks(uint64_t first, uint32_t count);
    // Checked before every read: true ends the search at once.
    virtual bool stopped() = 0;
    // Called before every read, before stopped(): the caller's own work
    // between the search's steps. Its time counts neither as a read's nor
    // against the search's budget.
    virtual void betweenReads() {}
};

struct BlockRun {
    uint64_t first = 0;
    uint64_t end = 0;
    bool operator==(const BlockRun&) const = default;
};

struct UnreadableArea {
    // The blocks not read (failed or untried) lie in [first, end); empty when
    // every block read.
    uint64_t first = 0;
    uint64_t end = 0;
    // Exactly the blocks not read: disjoint runs, ascending, inside [first, end).
    std::vector<BlockRun> left;
    // Failed reads of each block alone, for the blocks in `left` asked alone
    // (given up from kFailuresToGiveUp on).
    std::map<uint64_t, uint32_t> failures;
    // The code of the first failure; resNotReady from `notReadyFrom` on.
    ResultCode code = resOK;
    // The first block where the medium stopped answering (resNotReady): the
    // search asked nothing past it, and the area runs to `limit`. That block
    // is given up at its one failure.
    uint64_t notReadyFrom = UINT64_MAX;
    // The search ended on stopped(): the area is not known.
    bool stopped = false;
    uint32_t failedReads = 0;
    uint32_t reads = 0;
    uint64_t elapsedMs = 0;

    uint64_t leftBlocks() const {
        uint64_t blocks = 0;
        for (const BlockRun& run : left) blocks += run.end - run.first;
        return blocks;
    }
};

struct AreaSearchLimits {
    // Blocks at or past it are never asked (the medium's end, or the caller's).
    uint64_t limit = 0;
    // How long the skipped blocks are read for without one of them reading.
    uint64_t budgetMs = 30000;
};

// `failed` is a block whose read just failed with `code` (not resNotReady).
// With a budget of 0 the area is only bounded: what it skipped can be read
// later with retryUnreadableArea.
UnreadableArea findUnreadableArea(uint64_t failed, ResultCode code, const AreaSearchLimits& limits, BlockProbe& probe);

// Reads what is left of an area found before, as findUnreadableArea reads what
// it skipped, while no `budgetMs` pass without a block read: a block that
// failed before is asked once more (given up at that failure when it had
// failed once), one never asked has kFailuresToGiveUp tries. Where failed
// reads hang, one of a block alone now and then is asked again at once; once
// such second asks read at least as often as they fail (a reader whose
// requests work when asked again), every failed request is asked again at
// once, and the blocks left, those that failed once too, are read in requests
// of up to kMaxRunBlocks: the time is not spent on first asks. `left`,
// `failures`, [first, end) shrink by the blocks that read; reads, failedReads
// and elapsedMs grow. A stop, or a block where the medium stopped answering,
// ends the asking (`stopped`, `notReadyFrom`) and keeps what is not read so
// far. `idleMs`: how long the caller has already asked other areas without a
// block read; it counts against the first `budgetMs`, so that one budget
// bounds a try of many areas. With `edgesOnly`, only the runs beside blocks
// read are asked (the blocks most likely to read), and no block is asked
// again: a caller with many areas asks each so first, then each whole.
void retryUnreadableArea(UnreadableArea& area, uint64_t budgetMs, BlockProbe& probe, uint64_t idleMs = 0,
                         bool edgesOnly = false);

// The runs of `left` whose blocks were not given up: fewer than
// kFailuresToGiveUp failed reads of their own when the time for the area ran
// out (or the search stopped), so not known to be unreadable. Ascending.
std::vector<BlockRun> blocksNotKnown(const UnreadableArea& area);

}  // namespace Devices
