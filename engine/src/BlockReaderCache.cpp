#include "engine/BlockReaderCache.h"

#include <algorithm>
#include <cstring>

#include "SegmentBufferPool.h"
#include "devices/BlockReader.h"
#include "devices/RandomAccessStreamBlockReader.h"
#include "engine/BlockReaderCacheThread.h"
#include "framework/LogEntry.h"

namespace DeviceUtils {

namespace {
// Freed buffers kept for reuse. A read-ahead burst creates up to a depth of
// segments right after trimming has freed as many, so the pool holds one running
// depth's worth, but never more than the memory limit.
uint32_t keptBuffersFor(uint64_t memoryLimit, uint32_t segmentSize) {
    return static_cast<uint32_t>(
        std::min<uint64_t>(BlockReaderCache::runningReadAheadDepth, memoryLimit / segmentSize));
}
constexpr int32_t kBudgetWaitMs = 10;
}  // namespace

BlockReaderCache::BlockReaderCache(Utils::BlockReader& reader) : m_reader(&reader) {
    initialise(defaultSegmentSize);
}

BlockReaderCache::BlockReaderCache(Utils::BlockReader& reader, uint32_t requestedSegmentSize)
    : m_reader(&reader) {
    initialise(requestedSegmentSize);
}

BlockReaderCache::BlockReaderCache(Utils::RandomAccessStream& stream, uint32_t requestedSegmentSize)
    : m_ownedReader(std::make_unique<Utils::RandomAccessStreamBlockReader>(stream, 32, 4096, 0, 0)) {
    m_reader = m_ownedReader.get();
    initialise(requestedSegmentSize);
}

void BlockReaderCache::initialise(uint32_t requestedSegmentSize) {
    // Waits are built on the monotonic clock; there is no timer resolution to
    // request on this platform.
    m_blockSize = m_reader->getBlockSize();
    const uint32_t clamped = std::clamp(requestedSegmentSize, minSegmentSize, maxSegmentSize);
    if (m_blockSize == 0) {
        m_status = resInvalidParameter;
        KX_LOG(Log::llError) << "Block reader cache refused a reader with block size 0";
        return;
    }
    m_segmentSize = clamped - clamped % m_blockSize;
    if (m_segmentSize == 0) {
        m_status = resNotSupported;
        KX_LOG(Log::llError) << "Block reader cache refused a reader with block size " << m_blockSize
                             << " (larger than the largest segment " << maxSegmentSize << ")";
        return;
    }
    m_blocksPerSegment = m_segmentSize / m_blockSize;
    m_blockCount = m_reader->getBlockCount();
    // Never past the blocks, and never before the last one begins.
    const uint64_t blockBytes = m_blockCount * m_blockSize;
    m_byteCount = std::clamp(m_reader->getByteCount(), blockBytes - (m_blockCount ? m_blockSize - 1 : 0), blockBytes);
    // Whole blocks per segment, so ceil over blocks equals ceil over bytes and
    // cannot overflow.
    m_segmentCount = m_blockCount / m_blocksPerSegment + (m_blockCount % m_blocksPerSegment ? 1 : 0);
    m_pool = std::make_unique<SegmentBufferPool>(m_segmentSize,
                                                 keptBuffersFor(m_memoryLimit.load(), m_segmentSize));
    m_thread = std::make_unique<BlockReaderCacheThread>(*this, *m_reader);
    m_thread->start();
}

BlockReaderCache::~BlockReaderCache() {
    if (m_thread) {
        m_thread->stop();
        std::lock_guard lock(m_segmentsLock);
        for (CacheSegment* segment : m_thread->takeAll())
            if (segment->refCount <= 1) freeSegment(segment);
    }
    {
        // The buffers go with the pool.
        std::lock_guard lock(m_segmentsLock);
        m_idle.clear();
        m_segments.clear();
    }
    m_thread.reset();
    m_pool.reset();
    m_ownedReader.reset();
}

void BlockReaderCache::setMemoryLimit(uint32_t bytes) {
    if (m_segmentSize == 0) return;
    uint64_t limit = std::min<uint64_t>(bytes, maxMemoryLimit);
    limit -= limit % m_segmentSize;
    limit = std::max<uint64_t>(limit, minMemoryLimit);
    uint32_t previous;
    {
        std::lock_guard lock(m_settingsLock);
        limit = std::max<uint64_t>(limit, 2ull * m_readAheadDepth.load() * m_segmentSize);
        previous = m_memoryLimit.load();
        m_memoryLimit.store(static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX)));
    }
    std::lock_guard lock(m_segmentsLock);
    m_pool->setMaxKept(keptBuffersFor(limit, m_segmentSize));
    if (limit < previous) trimIdle();
}

bool BlockReaderCache::findZeroBlocks(uint64_t fromBlock, uint64_t& first, uint64_t& end) {
    if (m_status != resOK || !m_reader || fromBlock >= m_blockCount) return false;
    if (!m_reader->findZeroBlocks(fromBlock, first, end)) return false;
    first = std::max(first, fromBlock);
    end = std::min(end, m_blockCount);
    return first < end;
}

uint32_t BlockReaderCache::getMemoryLimit() const {
    std::lock_guard lock(m_settingsLock);
    return m_memoryLimit.load();
}

void BlockReaderCache::start() {
    uint32_t limit;
    {
        std::lock_guard lock(m_settingsLock);
        m_readAheadDepth.store(runningReadAheadDepth);
        const uint64_t floor = 2ull * runningReadAheadDepth * m_segmentSize;
        if (m_memoryLimit.load() < floor) m_memoryLimit.store(static_cast<uint32_t>(floor));
        limit = m_memoryLimit.load();
    }
    // The segments lock is never taken inside the settings lock (acquire nests
    // them the other way round).
    if (m_pool) {
        std::lock_guard lock(m_segmentsLock);
        m_pool->setMaxKept(keptBuffersFor(limit, m_segmentSize));
    }
}

void BlockReaderCache::setThreadOption(int32_t option) {
    if (m_thread) m_thread->setOption(option);
}

void BlockReaderCache::retryUnreadableAreas(uint64_t budgetMs, const std::function<bool(uint64_t, uint64_t)>& wanted,
                                            const std::function<void(uint64_t, const uint8_t*)>& recovered) {
    if (!m_thread) return;
    // The segments still cached hold the block as read now: what is served
    // from here on, as a find's bytes or to a search, is the medium's.
    const std::function<void(uint64_t, const uint8_t*)> kept = [&](uint64_t block, const uint8_t* data) {
        keepRecovered(block, data);
        recovered(block, data);
    };
    m_thread->retryAreas(budgetMs, wanted, kept);
}

void BlockReaderCache::keepRecovered(uint64_t block, const uint8_t* data) {
    std::lock_guard lock(m_segmentsLock);
    const auto it = m_segments.find(block / m_blocksPerSegment);
    if (it == m_segments.end()) return;
    CacheSegment& segment = *it->second;
    if (!segment.loaded || !segment.isUsable() || !segment.data) return;
    std::memcpy(segment.data + (block % m_blocksPerSegment) * m_blockSize, data, m_blockSize);
    std::vector<CacheSegment::DefectRange> defects;
    for (const CacheSegment::DefectRange& range : segment.defects) {
        if (block < range.first || block >= range.end) {
            defects.push_back(range);
            continue;
        }
        if (range.first < block) defects.push_back({range.first, block});
        if (block + 1 < range.end) defects.push_back({block + 1, range.end});
    }
    segment.defects.swap(defects);
}

bool BlockReaderCache::mayWaitAt(uint64_t block) const {
    if (!m_thread) return false;
    if (m_thread->isBounding()) return true;
    if (!m_thread->hasFailed()) return false;
    std::lock_guard lock(m_segmentsLock);
    const auto it = m_segments.find(block / m_blocksPerSegment);
    return it == m_segments.end() || !it->second->loaded;
}

int32_t BlockReaderCache::getThreadOption() const { return m_thread ? m_thread->getOption() : 0; }

void BlockReaderCache::setReadCompletionHandler(ReadCompletionHandler* handler) {
    m_completionHandler.store(handler);
}

void BlockReaderCache::setDefectHandler(DefectHandler* handler) { m_defectHandler.store(handler); }

uint32_t BlockReaderCache::getReadAheadDepth() const {
    std::lock_guard lock(m_settingsLock);
    return m_readAheadDepth.load();
}

size_t BlockReaderCache::getCachedSegmentCount() const {
    std::lock_guard lock(m_segmentsLock);
    return m_segments.size();
}

size_t BlockReaderCache::getIdleSegmentCount() const {
    std::lock_guard lock(m_segmentsLock);
    return m_idle.size();
}

CacheSegment* BlockReaderCache::acquireSegment(uint64_t index, uint32_t readAheadHint,
                                               const std::atomic<bool>* giveUp) {
    if (index >= m_segmentCount) return nullptr;
    CacheSegment* segment = nullptr;
    {
        std::unique_lock lock(m_segmentsLock);
        waitForBudget(lock);
        const auto it = m_segments.find(index);
        if (it == m_segments.end()) {
            segment = createSegment(index);
            segment->refCount = 1;
            queueRead(std::min(getReadAheadDepth(), readAheadHint), segment);
            trimIdle();
        } else {
            segment = it->second.get();
            if (segment->refCount++ == 0 && segment->idle) {
                m_idle.erase(segment->idlePosition);
                segment->idle = false;
            }
            promote(segment);
        }
    }
    return waitLoaded(segment, giveUp) ? segment : nullptr;
}

void BlockReaderCache::releaseSegment(CacheSegment* segment) {
    if (!segment) return;
    std::lock_guard lock(m_segmentsLock);
    const auto it = m_segments.find(segment->index);
    if (it == m_segments.end() || it->second.get() != segment || segment->refCount == 0) return;
    if (--segment->refCount == 0) makeIdle(segment);
}

CacheSegment* BlockReaderCache::createSegment(uint64_t index) {
    auto segment = std::make_unique<CacheSegment>(index, m_segmentSize, m_pool->take());
    CacheSegment* raw = segment.get();
    m_segments.emplace(index, std::move(segment));
    return raw;
}

void BlockReaderCache::freeSegment(CacheSegment* segment) {
    if (segment->idle) {
        m_idle.erase(segment->idlePosition);
        segment->idle = false;
    }
    const auto it = m_segments.find(segment->index);
    if (it == m_segments.end() || it->second.get() != segment) return;
    m_pool->give(segment->data);
    segment->data = nullptr;
    m_segments.erase(it);
    m_budgetSignal.release();
}

void BlockReaderCache::queueRead(uint32_t readAhead, CacheSegment* segment) {
    ++segment->refCount;
    segment->requestClass = CacheSegment::classDemanded;
    m_thread->enqueue(segment);
    if (readAhead == 0) return;
    const uint64_t end = std::min<uint64_t>(segment->index + readAhead, m_segmentCount);
    for (uint64_t i = segment->index + 1; i < end; ++i) {
        if (m_segments.count(i)) continue;
        CacheSegment* ahead = createSegment(i);
        ahead->refCount = 1;
        ahead->requestClass = CacheSegment::classReadAhead;
        m_thread->enqueue(ahead);
    }
    dropDistantRequests(segment->index, 2 * m_readAheadDepth.load());
}

void BlockReaderCache::promote(CacheSegment* segment) {
    if (segment->requestClass != CacheSegment::classReadAhead) return;
    if (!m_thread->dequeue(segment)) return;
    segment->requestClass = CacheSegment::classDemanded;
    m_thread->enqueue(segment);
}

void BlockReaderCache::dropReadAhead(uint64_t firstIndex, uint64_t endIndex) {
    std::lock_guard lock(m_segmentsLock);
    for (CacheSegment* segment : m_thread->dropReadAhead(firstIndex, endIndex)) freeSegment(segment);
}

void BlockReaderCache::requeue(CacheSegment* segment) {
    std::lock_guard lock(m_segmentsLock);
    if (segment->refCount > 1) segment->requestClass = CacheSegment::classDemanded;
    m_thread->enqueue(segment);
}

bool BlockReaderCache::dropTaken(CacheSegment* segment) {
    std::lock_guard lock(m_segmentsLock);
    if (segment->refCount != 1) return false;
    freeSegment(segment);
    return true;
}

void BlockReaderCache::dropDistantRequests(uint64_t wantedIndex, uint32_t keep) {
    for (CacheSegment* segment : m_thread->dropDistant(wantedIndex, keep)) freeSegment(segment);
}

uint64_t BlockReaderCache::cachedBytes() const {
    return uint64_t(m_segments.size()) * m_segmentSize;
}

void BlockReaderCache::trimIdle() {
    const uint64_t limit = m_memoryLimit.load();
    while (cachedBytes() > limit && !m_idle.empty()) freeSegment(m_idle.front());
}

void BlockReaderCache::makeIdle(CacheSegment* segment) {
    segment->idle = true;
    segment->idlePosition = m_idle.insert(m_idle.end(), segment);
    m_budgetSignal.release();
}

void BlockReaderCache::waitForBudget(std::unique_lock<CriticalSection>& lock) {
    if (cachedBytes() <= 2ull * m_memoryLimit.load()) return;
    KX_LOG(Log::llDebug) << "Started waiting for free segment slots: " << m_segments.size()
                         << " used, " << m_memoryLimit.load() / m_segmentSize << " target";
    uint64_t cycles = 0;
    for (;;) {
        trimIdle();
        if (cachedBytes() <= m_memoryLimit.load()) break;
        lock.unlock();
        // Woken when a segment goes idle or is freed; the time-out only guards
        // against a wake taken by another waiter.
        m_budgetSignal.wait(kBudgetWaitMs);
        lock.lock();
        ++cycles;
    }
    // Pass the wake on to any other waiter.
    m_budgetSignal.release();
    KX_LOG(Log::llDebug) << "Completed waiting for free segment slots after " << cycles
                         << " cycles: " << m_segments.size() << " used, "
                         << m_memoryLimit.load() / m_segmentSize << " target";
}

bool BlockReaderCache::waitLoaded(CacheSegment* segment, const std::atomic<bool>* giveUp) {
    // How often a wait that may be given up looks at its flag.
    constexpr int32_t giveUpPollMs = 50;
    for (;;) {
        {
            std::lock_guard lock(m_segmentsLock);
            if (segment->loaded) return true;
            if (giveUp && giveUp->load()) {
                // The read still holds its own reference: the segment stays.
                if (segment->refCount > 0 && --segment->refCount == 0) makeIdle(segment);
                return false;
            }
        }
        // Take the signal and give it back at once, so every waiter wakes.
        if (segment->loadedSignal.wait(giveUp ? giveUpPollMs : -1)) segment->loadedSignal.release();
    }
}

void BlockReaderCache::completeRead(CacheSegment* segment) {
    std::lock_guard lock(m_segmentsLock);
    if (segment->refCount > 0 && --segment->refCount == 0) makeIdle(segment);
    // No request any more: acquiring it later need not ask the thread.
    segment->requestClass = CacheSegment::classNone;
    segment->loaded = true;
    segment->loadedSignal.release();
}

}  // namespace DeviceUtils
