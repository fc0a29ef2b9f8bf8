#pragma once
// A segment cache over a block reader with a read-ahead thread.
//
// The medium is cut into fixed-size segments (16 KiB to 512 KiB, a whole number
// of blocks). Views (BlockReaderCacheView) acquire the segment they need; the
// read-ahead thread (BlockReaderCacheThread) reads demanded segments first and
// the segments after them next, in ascending order. Loaded segments stay in
// memory under a soft byte budget; segments no view holds are reused without
// reading until they are trimmed, oldest release first.
//
// Read failures never reach a view: a failed segment is read again block by
// block (when the medium stops answering, up to the first block that fails so);
// the area of a block that fails is bounded in a few reads, what it skipped
// read while that brings blocks back, and the rest given up (see
// BlockReaderCacheThread). The blocks given up read as
// zeros, are listed in the segment (views count them) and reported to the
// defect handler once. Only a failure that says the
// request itself was wrong (a programming error: invalid parameter, out of
// bounds, unaligned I/O, bad handle) is logged as an error and makes the segment
// unavailable (views answer null), so it is never mistaken for zeros on the
// medium.
//
// Threads: views' owners call acquireSegment/releaseSegment (each view from one
// thread); the read-ahead thread completes reads. The setters may be called from
// any thread. All views must be deleted before the cache. The destructor stops and
// joins the read-ahead thread and frees every segment.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/CacheSegment.h"
#include "framework/CriticalSection.h"
#include "framework/ResultCode.h"
#include "framework/Semaphore.h"

namespace Utils {
class BlockReader;
class RandomAccessStream;
}  // namespace Utils

namespace DeviceUtils {

class BlockReaderCacheThread;
class DefectHandler;
class ReadCompletionHandler;
class SegmentBufferPool;

class BlockReaderCache {
public:
    static constexpr uint32_t defaultSegmentSize = 0x8000;
    // For a reader past the system's cache: each segment read straight into
    // its buffer in one request large enough for the device's speed.
    static constexpr uint32_t uncachedSegmentSize = 0x80000;
    static constexpr uint32_t minSegmentSize = 0x4000;
    static constexpr uint32_t maxSegmentSize = 0x80000;
    static constexpr uint32_t initialReadAheadDepth = 16;
    static constexpr uint32_t runningReadAheadDepth = 128;
    static constexpr uint32_t defaultMemoryLimit = 0x2000000;
    static constexpr uint32_t maxMemoryLimit = 0x40000000;
    static constexpr uint32_t minMemoryLimit = 0x100000;

    // Over a reader the caller keeps alive until the cache is deleted.
    explicit BlockReaderCache(Utils::BlockReader& reader);
    BlockReaderCache(Utils::BlockReader& reader, uint32_t requestedSegmentSize);
    // Over a stream, read as 4096-byte blocks (the last one zero-padded); the
    // stream is not owned.
    BlockReaderCache(Utils::RandomAccessStream& stream, uint32_t requestedSegmentSize);
    BlockReaderCache(const BlockReaderCache&) = delete;
    BlockReaderCache& operator=(const BlockReaderCache&) = delete;
    ~BlockReaderCache();

    // resOK, or why the reader is refused: resInvalidParameter for a block size of
    // 0, resNotSupported for blocks larger than the largest segment. A refused
    // cache has no segments, starts no thread and answers every acquire with null.
    ResultCode getStatus() const { return m_status; }

    // Clamped to 1 GiB, rounded down to whole segments, raised to 1 MiB and to
    // twice the read-ahead depth in segments (read-ahead must not be trimmed before
    // it is used). A lower limit trims idle segments at once.
    void setMemoryLimit(uint32_t bytes);
    uint32_t getMemoryLimit() const;
    // Switches the read-ahead depth to its running value (raising the memory limit
    // when it would hold less than twice that depth).
    void start();
    void setThreadOption(int32_t option);
    // Not owned; null removes. Called on the read-ahead thread.
    void setReadCompletionHandler(ReadCompletionHandler* handler);
    void setDefectHandler(DefectHandler* handler);
    // For a pass that ends (cancelled): the read under way is the last one
    // made, even amid a block-by-block retry whose reads may each hang for
    // seconds. Segments not read whole from then on are unavailable (views
    // answer null), never zeros. Any thread; cannot be undone.
    void abandonReads() { m_abandoned.store(true); }
    // Once the pass has read the rest: reads what is left of the unreadable
    // areas, each that `wanted(firstBlock, endBlock)` accepts, until `budgetMs`
    // pass without a block read in any of them, on the read-ahead thread; each block that reads now is handed
    // to `recovered(block, bytes)` there, and the segments cached then serve
    // it as read (no longer unreadable); a segment read from then on reads it
    // from the medium. Returns when done, or when the reads are abandoned.
    void retryUnreadableAreas(uint64_t budgetMs, const std::function<bool(uint64_t, uint64_t)>& wanted,
                              const std::function<void(uint64_t, const uint8_t*)>& recovered);
    bool readsAbandoned() const { return m_abandoned.load(); }
    // Where a sequential scan reads now (a block), UINT64_MAX for none. A
    // segment a view asks for farAheadBytes (and at least a segment) or more
    // past it, whose read fails after a wait, is not searched now: the blocks
    // that failed are not known until the later try (retryUnreadableAreas),
    // and the read-ahead queued behind it is dropped, so that the scan's own
    // reads go on. Any thread.
    static constexpr uint64_t farAheadBytes = 0x400000;
    void setScanPosition(uint64_t block) { m_scanBlock.store(block); }
    uint64_t getScanPosition() const { return m_scanBlock.load(); }
    // Whether a view's read of `block` may wait for a failing medium: the
    // read-ahead thread is reading a failing segment's blocks now (bounding
    // its area, many failed reads), or a read has failed before and the
    // block is not cached. Any thread.
    bool mayWaitAt(uint64_t block) const;

    // The loaded segment with one reference for the caller, or null when the index
    // is not below the segment count. Blocks while the segment loads, and while the
    // cache holds more than twice its memory limit. `readAheadHint` is the number
    // of segments the caller will read from here on (up to the depth is queued).
    // Once `giveUp` (when given) turns true while the segment loads, the wait
    // ends with null, the reference given back; the read goes on for others.
    CacheSegment* acquireSegment(uint64_t index, uint32_t readAheadHint, const std::atomic<bool>* giveUp = nullptr);
    // Drops the caller's reference; the data stays cached until trimmed.
    void releaseSegment(CacheSegment* segment);

    // The reader's first run of blocks at or after `fromBlock` known to read
    // as zeros (Utils::BlockReader::findZeroBlocks), or false. Asked beside
    // the read-ahead thread's reads; no segment is loaded.
    bool findZeroBlocks(uint64_t fromBlock, uint64_t& first, uint64_t& end);
    uint32_t getBlockSize() const { return m_blockSize; }
    uint64_t getBlockCount() const { return m_blockCount; }
    // Where the medium ends, in bytes: inside the last block when the reader's
    // last block is only partly there (its missing bytes read as zeros).
    uint64_t getByteCount() const { return m_byteCount; }
    uint32_t getSegmentSize() const { return m_segmentSize; }
    uint64_t getSegmentCount() const { return m_segmentCount; }
    uint32_t getBlocksPerSegment() const { return m_blocksPerSegment; }
    uint32_t getReadAheadDepth() const;
    int32_t getThreadOption() const;

    // Observation for tests and diagnostics.
    size_t getCachedSegmentCount() const;
    size_t getIdleSegmentCount() const;
    const BlockReaderCacheThread* getThread() const { return m_thread.get(); }

private:
    friend class BlockReaderCacheThread;

    void initialise(uint32_t requestedSegmentSize);
    // Inside the segments lock.
    CacheSegment* createSegment(uint64_t index);
    void freeSegment(CacheSegment* segment);
    void queueRead(uint32_t readAhead, CacheSegment* segment);
    void promote(CacheSegment* segment);
    void dropDistantRequests(uint64_t wantedIndex, uint32_t keep);
    void trimIdle();
    void makeIdle(CacheSegment* segment);
    void waitForBudget(std::unique_lock<CriticalSection>& lock);
    uint64_t cachedBytes() const;
    // False when `giveUp` ended the wait (the caller's reference is given back).
    bool waitLoaded(CacheSegment* segment, const std::atomic<bool>* giveUp);
    // Writes a block read at the later try into its segment, when cached.
    void keepRecovered(uint64_t block, const uint8_t* data);
    // On the read-ahead thread, after the segment's data is in place.
    void completeRead(CacheSegment* segment);
    // On the read-ahead thread: a segment it took and did not read goes back
    // to its queue (as demanded when a view waits for it).
    void requeue(CacheSegment* segment);
    // On the read-ahead thread: frees a read-ahead segment it took, not read,
    // when no view holds it; false (kept) when one does.
    bool dropTaken(CacheSegment* segment);
    // On the read-ahead thread, holding none of its locks: frees the queued
    // read-ahead segments [firstIndex, endIndex) only the queue holds.
    void dropReadAhead(uint64_t firstIndex, uint64_t endIndex);
    ReadCompletionHandler* readCompletionHandler() const { return m_completionHandler.load(); }
    DefectHandler* defectHandler() const { return m_defectHandler.load(); }

    Utils::BlockReader* m_reader = nullptr;
    std::unique_ptr<Utils::BlockReader> m_ownedReader;
    ResultCode m_status = resOK;
    uint32_t m_blockSize = 0;
    uint32_t m_segmentSize = 0;
    uint32_t m_blocksPerSegment = 0;
    uint64_t m_blockCount = 0;
    uint64_t m_byteCount = 0;
    uint64_t m_segmentCount = 0;
    std::atomic<ReadCompletionHandler*> m_completionHandler{nullptr};
    std::atomic<DefectHandler*> m_defectHandler{nullptr};
    std::atomic<bool> m_abandoned{false};
    std::atomic<uint64_t> m_scanBlock{UINT64_MAX};

    mutable CriticalSection m_settingsLock;
    // Written under the settings lock; atomic because the request dropping reads
    // the depth without it.
    std::atomic<uint32_t> m_readAheadDepth{initialReadAheadDepth};
    std::atomic<uint32_t> m_memoryLimit{defaultMemoryLimit};

    mutable CriticalSection m_segmentsLock;
    std::unordered_map<uint64_t, std::unique_ptr<CacheSegment>> m_segments;
    std::list<CacheSegment*> m_idle;
    std::unique_ptr<SegmentBufferPool> m_pool;
    // Released whenever budget may have come free (a segment became idle or was
    // freed); acquirers waiting for budget wait on it.
    Semaphore m_budgetSignal{0, 1};

    std::unique_ptr<BlockReaderCacheThread> m_thread;
};

}  // namespace DeviceUtils
