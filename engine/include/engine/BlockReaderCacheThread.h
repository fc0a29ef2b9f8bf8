#pragma once
// The read-ahead thread of a BlockReaderCache. It reads the segments the cache
// queues, demanded ones before read-ahead ones and each class in ascending index
// order, with the segments queued right after one in the same request (up to
// 512 KiB) from a reader past the system's cache, until a read fails. A segment that fails is read again block by block past the system's
// cache of the medium (up to the first block where the medium stopped
// answering); the area of a block that fails is bounded in a few reads
// (Devices::findUnreadableArea: ahead at growing distances, back to its end,
// the blocks it skipped read while that brings blocks back within a second)
// and the blocks not read in it are given up, never asked again in the pass
// but by retryAreas, once the rest has been read; the cache's defect handler
// is told of each run of them and the time spent on the area. So a hanging area costs a few time-outs, not one per
// block. Only the blocks not read are zero-filled; the segment lists them, and
// the read blocks and the failed ones are reported to the cache's
// read-completion and defect handlers. After a failure, every read goes past
// the system's cache (whose read-ahead and page-by-page retry of a failed read
// would multiply its wait). A segment asked for far ahead of the cache's scan
// position whose read fails after a wait is not searched (that would hold
// the scan's reads for the search's time-outs): the blocks whose read failed
// are given up as an area whose blocks are not known, asked again by
// retryAreas; so is a read-ahead segment that far ahead. From such a place
// on, the read-ahead segments still that far ahead are not read (each would
// wait for the same failing medium): they are dropped, and read once the
// scan comes near or a view asks for them. Once the cache's reads are
// abandoned, or the thread is stopped, no further block is asked for.
//
// Between the steps of a failing segment's reads (each read of its blocks
// and of its area's search), the demanded segments queued outside that area
// and outside every known area, each with the read-ahead queued right
// behind it, are read whole first: a view reading elsewhere (a writer
// reading finds back) does not wait for the area's search. One whose read
// fails waits for its turn after the area.
//
// Created, started, stopped and deleted by its cache. enqueue/dequeue and the
// request dropping are called by the cache inside its segments lock; the thread
// takes its own lock to take a request and the segments lock to complete one;
// both (the segments lock first, as the cache nests them) only to take the
// segments it reads between the steps of a failing area's reads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "devices/UnreadableArea.h"
#include "engine/UnreadableAreaMap.h"
#include "framework/CriticalSection.h"
#include "framework/Semaphore.h"
#include "framework/Thread.h"

namespace Utils {
class BlockReader;
}

namespace DeviceUtils {

class BlockReaderCache;
struct CacheSegment;

class BlockReaderCacheThread : public Threads::Thread {
public:
    BlockReaderCacheThread(BlockReaderCache& cache, Utils::BlockReader& reader);
    // Stops and joins the thread when it still runs.
    ~BlockReaderCacheThread() override;

    // Adds the segment under its request class; wakes the thread when it had
    // nothing to do.
    void enqueue(CacheSegment* segment);
    // Removes the segment; false when the thread no longer holds it.
    bool dequeue(CacheSegment* segment);
    // Among the queued segments whose only reference is the queue's, removes the
    // ones farthest from `wantedIndex` (ties: higher index first) until `keep` are
    // left, and returns them. Caller holds the cache's segments lock.
    std::vector<CacheSegment*> dropDistant(uint64_t wantedIndex, uint32_t keep);
    // Removes and returns the queued read-ahead segments with an index in
    // [firstIndex, endIndex) whose only reference is the queue's. Caller
    // holds the cache's segments lock.
    std::vector<CacheSegment*> dropReadAhead(uint64_t firstIndex, uint64_t endIndex);
    // Removes and returns every queued segment.
    std::vector<CacheSegment*> takeAll();
    // Requests the stop, wakes the thread and joins it.
    void stop();

    void setOption(int32_t option) { m_option.store(option); }
    int32_t getOption() const { return m_option.load(); }

    // Reads what is left of the areas given up so far (retryUnreadableArea),
    // each area `wanted` accepts while no `budgetMs` pass without a block
    // read in any of them (areas past that are not asked), on this thread once no read is queued; each block that reads now
    // goes to `recovered` (on this thread) and leaves its area, and the defect
    // handler hears of each run told before, in pieces that each hold one run
    // still left. Returns when done, or when the reads end or the thread stops.
    void retryAreas(uint64_t budgetMs, const std::function<bool(uint64_t, uint64_t)>& wanted,
                    const std::function<void(uint64_t, const uint8_t*)>& recovered);

    // Whether the reads of a failing segment's blocks (its area's bounding)
    // are under way. Any thread.
    bool isBounding() const { return m_bounding.load(); }
    // Whether a read of the medium has failed. Any thread.
    bool hasFailed() const { return m_failedBefore.load(); }

    // (class, index) of every queued request, in reading order.
    std::vector<std::pair<uint32_t, uint64_t>> getQueuedRequests() const;

protected:
    int32_t run() override;

private:
    CacheSegment* takeNext();
    // `first` and the segments queued right after it (any class), up to
    // 512 KiB in all; `first` alone once a read has failed or where the
    // reader is not past the system's cache.
    std::vector<CacheSegment*> takeFollowing(CacheSegment* first);
    // Reads the run of whole segments in one request; false, with nothing
    // told, when it is not made or fails (each segment is then read alone).
    bool readRun(const std::vector<CacheSegment*>& run);
    void readSegment(CacheSegment* segment);
    // False when the failure decided the segment (a refused request, or the
    // medium no longer answering there).
    bool handleFailedSegment(CacheSegment* segment, uint64_t first, uint32_t existing, ResultCode rc);
    using Clock = std::chrono::steady_clock;
    // Reads the blocks outside the known unreadable areas, searching the area
    // of each block that fails. `wholeFailed`: the code the segment's whole read
    // failed with, resOK when it was not made; `wholeAsked`: when that read began.
    void readPiecewise(CacheSegment* segment, uint64_t first, uint32_t existing, ResultCode wholeFailed,
                       Clock::time_point wholeAsked = {});
    // `failingSince`: when the failed read that met the area began. False when
    // the reads were ended meanwhile: the area is not known.
    bool searchArea(Devices::BlockProbe& probe, uint64_t failed, ResultCode code, Clock::time_point failingSince);
    // Whether the segment was asked for (demanded or read ahead) at least
    // BlockReaderCache::farAheadBytes past the scan position.
    bool farAhead(const CacheSegment& segment) const;
    // A read-ahead segment still far ahead, at or past a far place left to
    // the later try that the scan has not reached: not read now.
    bool leftWhileFar(const CacheSegment& segment);
    // Reads the demanded segments waiting outside the failing area whose
    // blocks from m_holdFrom on are being read (see the class comment).
    // Returns the time it took.
    Clock::duration serveBetweenSteps();
    // A demanded segment that may be read between steps, with the read-ahead
    // queued right behind it; empty when none waits.
    std::vector<CacheSegment*> takeWaiting();
    // The segment's blocks in one read; false, with nothing told, when it fails.
    bool readWhole(CacheSegment* segment);
    // For a segment far ahead whose read of [first, end) failed after
    // kQuickFailureMs or more: the blocks are not searched now but left,
    // whole and not known, to the later try (told as an area given up whose
    // blocks were not asked), and true. False leaves the failure to the
    // search.
    bool deferFarArea(const CacheSegment& segment, uint64_t first, uint64_t end, ResultCode code,
                      Clock::time_point failingSince);
    void finishPiecewise(CacheSegment* segment, uint64_t first, uint32_t existing, const std::vector<uint8_t>& have);
    void giveUp(CacheSegment* segment, uint64_t first, uint32_t existing);
    struct RetryRequest;
    void runRetry(RetryRequest& request);
    bool readsEnded() const;
    // Marks the segment unavailable: it was not read whole before the reads ended.
    void abandon(CacheSegment* segment);

    BlockReaderCache& m_cache;
    Utils::BlockReader& m_reader;
    mutable CriticalSection m_lock;
    std::map<uint32_t, std::map<uint64_t, CacheSegment*>> m_requests;
    Semaphore m_wake{0, 1};
    std::atomic<int32_t> m_option{0};
    // The first block where the medium stopped answering; the thread's own.
    uint64_t m_notReadyFrom = UINT64_MAX;
    // A read failed: every read from then on goes past the system's cache.
    std::atomic<bool> m_failedBefore{false};
    // The run being read left a place far ahead to the later try.
    bool m_deferred = false;
    // The first block of the places far ahead left to the later try, while
    // the scan has not reached it; UINT64_MAX for none.
    uint64_t m_farFrom = UINT64_MAX;
    // A failing segment's blocks are being read, from m_holdFrom on: other
    // demanded segments are read between its steps, except those put back
    // (their read failed then).
    std::atomic<bool> m_bounding{false};
    uint64_t m_holdFrom = 0;
    std::set<uint64_t> m_putBack;
    // The time spent on the segments read between steps.
    Clock::duration m_served{};
    UnreadableAreaMap m_areas;
    struct FreeBuffer {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t, FreeBuffer> m_runBuffer;
    size_t m_runBufferSize = 0;
    // The areas not asked again yet, in the order found.
    std::vector<Devices::UnreadableArea> m_retryable;
    // Set under m_lock by retryAreas, taken by the thread.
    RetryRequest* m_retry = nullptr;
    Semaphore m_retryDone{0, 1};
};

}  // namespace DeviceUtils
