#include "engine/BlockReaderCacheThread.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "devices/BlockReader.h"
#include "devices/UnreadableArea.h"
#include "engine/BlockReaderCache.h"
#include "engine/CacheSegment.h"
#include "engine/DefectHandler.h"
#include "engine/ReadCompletionHandler.h"
#include "framework/LogEntry.h"
#include "platform/LastError.h"

namespace DeviceUtils {

namespace {

constexpr int32_t kWakeWaitMs = 50;
// The largest request over consecutive queued segments: a device read past the
// system's cache gives its speed only to large requests (a run whose read fails
// is read again segment by segment, each one more wait where the medium hangs,
// so no larger). One segment of a cache made for such a reader, read straight
// into its buffer.
constexpr size_t kRunBytes = BlockReaderCache::uncachedSegmentSize;
constexpr size_t kRunAlignment = 4096;
// How long the blocks an area search skipped are read for right after it, with
// none of them reading: enough for many reads that fail at once; a hanging
// area waits for the later try (retryAreas).
constexpr uint64_t kAreaReadBudgetNowMs = 1000;
// A failed read that took this long (on average over an area) hung.
constexpr uint64_t kHungReadMs = 1000;
// The read-ahead read right behind a demanded segment between the steps of a
// failing area's reads: a writer's find of a few MiB in one turn.
constexpr uint64_t kServedAheadBytes = BlockReaderCache::farAheadBytes;

// Failures that describe the request, not the medium. Zeros in their place would
// pass for data, so they are reported loudly and the segment is unavailable.
bool isProgrammingError(ResultCode code, Platform::WinError lastError) {
    switch (code) {
        case resInvalidParameter:
        case resOutOfBounds:
        case resUnalignedIO:
        case resInternalError:
            return true;
        default:
            return lastError == Platform::Error::InvalidHandle;
    }
}

}  // namespace

BlockReaderCacheThread::BlockReaderCacheThread(BlockReaderCache& cache, Utils::BlockReader& reader)
    : m_cache(cache), m_reader(reader) {}

BlockReaderCacheThread::~BlockReaderCacheThread() { stop(); }

void BlockReaderCacheThread::stop() {
    requestStop();
    m_wake.release();
    wait();
}

void BlockReaderCacheThread::enqueue(CacheSegment* segment) {
    std::lock_guard lock(m_lock);
    const bool wasEmpty = m_requests.empty();
    m_requests[segment->requestClass][segment->index] = segment;
    if (wasEmpty) m_wake.release();
}

bool BlockReaderCacheThread::dequeue(CacheSegment* segment) {
    std::lock_guard lock(m_lock);
    const auto cls = m_requests.find(segment->requestClass);
    if (cls == m_requests.end()) return false;
    const auto it = cls->second.find(segment->index);
    if (it == cls->second.end() || it->second != segment) return false;
    cls->second.erase(it);
    if (cls->second.empty()) m_requests.erase(cls);
    return true;
}

std::vector<CacheSegment*> BlockReaderCacheThread::dropDistant(uint64_t wantedIndex, uint32_t keep) {
    std::vector<CacheSegment*> dropped;
    std::lock_guard lock(m_lock);
    std::vector<CacheSegment*> candidates;
    for (const auto& cls : m_requests)
        for (const auto& entry : cls.second)
            if (entry.second->refCount == 1) candidates.push_back(entry.second);
    if (candidates.size() <= keep) return dropped;
    const auto distance = [wantedIndex](const CacheSegment* s) {
        return s->index > wantedIndex ? s->index - wantedIndex : wantedIndex - s->index;
    };
    // Farthest first; at equal distance the higher index goes first.
    std::sort(candidates.begin(), candidates.end(), [&](const CacheSegment* a, const CacheSegment* b) {
        const uint64_t da = distance(a), db = distance(b);
        return da != db ? da > db : a->index > b->index;
    });
    candidates.resize(candidates.size() - keep);
    for (CacheSegment* segment : candidates) {
        auto cls = m_requests.find(segment->requestClass);
        cls->second.erase(segment->index);
        if (cls->second.empty()) m_requests.erase(cls);
        dropped.push_back(segment);
    }
    return dropped;
}

std::vector<CacheSegment*> BlockReaderCacheThread::dropReadAhead(uint64_t firstIndex, uint64_t endIndex) {
    std::vector<CacheSegment*> dropped;
    std::lock_guard lock(m_lock);
    const auto cls = m_requests.find(CacheSegment::classReadAhead);
    if (cls == m_requests.end()) return dropped;
    for (auto it = cls->second.lower_bound(firstIndex); it != cls->second.end() && it->first < endIndex;) {
        if (it->second->refCount != 1) {
            ++it;
            continue;
        }
        dropped.push_back(it->second);
        it = cls->second.erase(it);
    }
    if (cls->second.empty()) m_requests.erase(cls);
    return dropped;
}

std::vector<CacheSegment*> BlockReaderCacheThread::takeAll() {
    std::vector<CacheSegment*> all;
    std::lock_guard lock(m_lock);
    for (const auto& cls : m_requests)
        for (const auto& entry : cls.second) all.push_back(entry.second);
    m_requests.clear();
    return all;
}

std::vector<std::pair<uint32_t, uint64_t>> BlockReaderCacheThread::getQueuedRequests() const {
    std::vector<std::pair<uint32_t, uint64_t>> queued;
    std::lock_guard lock(m_lock);
    for (const auto& cls : m_requests)
        for (const auto& entry : cls.second) queued.emplace_back(cls.first, entry.first);
    return queued;
}

CacheSegment* BlockReaderCacheThread::takeNext() {
    std::lock_guard lock(m_lock);
    if (m_requests.empty()) return nullptr;
    const auto cls = m_requests.begin();
    const auto first = cls->second.begin();
    CacheSegment* segment = first->second;
    segment->takenClass = cls->first;
    cls->second.erase(first);
    if (cls->second.empty()) m_requests.erase(cls);
    return segment;
}

struct BlockReaderCacheThread::RetryRequest {
    uint64_t budgetMs;
    const std::function<bool(uint64_t, uint64_t)>& wanted;
    const std::function<void(uint64_t, const uint8_t*)>& recovered;
};

void BlockReaderCacheThread::retryAreas(uint64_t budgetMs, const std::function<bool(uint64_t, uint64_t)>& wanted,
                                        const std::function<void(uint64_t, const uint8_t*)>& recovered) {
    RetryRequest request{budgetMs, wanted, recovered};
    {
        std::lock_guard lock(m_lock);
        m_retry = &request;
    }
    m_wake.release();
    // The thread answers every request it took, also when it stops; one it
    // never took is withdrawn once it has ended. (The answer is this object's,
    // not the request's: its release may still run when the wait returns.)
    while (!m_retryDone.wait(kWakeWaitMs)) {
        if (isRunning()) continue;
        std::lock_guard lock(m_lock);
        if (m_retry == &request) {
            m_retry = nullptr;
            return;
        }
    }
}

int32_t BlockReaderCacheThread::run() {
    setName("BlockReaderCacheThread");
    while (!isStopRequested()) {
        m_wake.wait(kWakeWaitMs);
        while (!isStopRequested()) {
            CacheSegment* segment = takeNext();
            if (!segment) break;
            std::vector<CacheSegment*> run = takeFollowing(segment);
            const uint64_t next = run.back()->index + 1;
            m_deferred = false;
            if (run.size() == 1 || !readRun(run)) {
                std::vector<CacheSegment*> read;
                for (CacheSegment* each : run) {
                    if (leftWhileFar(*each) && m_cache.dropTaken(each)) continue;
                    readSegment(each);
                    read.push_back(each);
                }
                run.swap(read);
            }
            for (CacheSegment* each : run) m_cache.completeRead(each);
            // The read-ahead behind a place left for the later try would
            // each wait for the same failing medium: it is read when the
            // scan comes near, or asked for.
            if (m_deferred) m_cache.dropReadAhead(next, next + m_cache.getReadAheadDepth());
        }
        RetryRequest* retry = nullptr;
        {
            std::lock_guard lock(m_lock);
            if (m_requests.empty()) std::swap(retry, m_retry);
        }
        if (retry) {
            if (!isStopRequested()) runRetry(*retry);
            m_retryDone.release();
        }
    }
    std::lock_guard lock(m_lock);
    if (std::exchange(m_retry, nullptr)) m_retryDone.release();
    return 0;
}

std::vector<CacheSegment*> BlockReaderCacheThread::takeFollowing(CacheSegment* first) {
    std::vector<CacheSegment*> run{first};
    // Only a reader past the system's cache needs it (the system's read-ahead
    // serves the others). After a failure each segment is read alone: a failed
    // request over many would be made again for each, one more wait where the
    // medium hangs.
    if (m_failedBefore || !m_reader.readsPastCache() || farAhead(*first)) return run;
    const uint32_t perSegment = m_cache.getBlocksPerSegment();
    const uint64_t total = m_cache.getBlockCount();
    const size_t most = std::max<size_t>(1, kRunBytes / m_cache.getSegmentSize());
    std::lock_guard lock(m_lock);
    for (uint64_t index = first->index; run.size() < most; ++index) {
        // Whole segments of the medium only: the last one may reach past it.
        if ((index + 2) * perSegment > total) break;
        CacheSegment* next = nullptr;
        for (auto cls = m_requests.begin(); cls != m_requests.end(); ++cls) {
            const auto it = cls->second.find(index + 1);
            if (it == cls->second.end()) continue;
            next = it->second;
            next->takenClass = cls->first;
            cls->second.erase(it);
            if (cls->second.empty()) m_requests.erase(cls);
            break;
        }
        if (!next) break;
        run.push_back(next);
    }
    return run;
}

bool BlockReaderCacheThread::readRun(const std::vector<CacheSegment*>& run) {
    const uint32_t perSegment = m_cache.getBlocksPerSegment();
    const uint64_t first = run.front()->index * perSegment;
    const uint64_t count = uint64_t(run.size()) * perSegment;
    if (readsEnded() || first + count > m_cache.getBlockCount() || m_areas.meets(first, first + count)) return false;
    const uint32_t segmentSize = m_cache.getSegmentSize();
    const size_t bytes = size_t(run.size()) * segmentSize;
    if (bytes > m_runBufferSize) {
        // Page-aligned: a read past the system's cache goes straight into it.
        m_runBuffer.reset(static_cast<uint8_t*>(std::aligned_alloc(kRunAlignment, (bytes + kRunAlignment - 1) /
                                                                                      kRunAlignment * kRunAlignment)));
        m_runBufferSize = m_runBuffer ? bytes : 0;
        if (!m_runBuffer) return false;
    }
    Platform::setLastError(0);
    if (m_reader.read(first, uint32_t(count), m_runBuffer.get()) != resOK) return false;
    ReadCompletionHandler* handler = m_cache.readCompletionHandler();
    for (size_t i = 0; i < run.size(); ++i) {
        CacheSegment* segment = run[i];
        std::memcpy(segment->data, m_runBuffer.get() + i * segmentSize, segmentSize);
        segment->defects.clear();
        segment->readResult = resOK;
        if (handler) handler->handleReadCompletion(first + i * perSegment, perSegment);
    }
    return true;
}

bool BlockReaderCacheThread::readsEnded() const { return isStopRequested() || m_cache.readsAbandoned(); }

void BlockReaderCacheThread::abandon(CacheSegment* segment) {
    std::memset(segment->data, 0, segment->size);
    segment->defects.clear();
    segment->readResult = resCancelled;
}

void BlockReaderCacheThread::readSegment(CacheSegment* segment) {
    if (readsEnded()) {
        abandon(segment);
        return;
    }
    const uint32_t perSegment = m_cache.getBlocksPerSegment();
    const uint64_t first = segment->index * perSegment;
    const uint64_t total = m_cache.getBlockCount();
    uint8_t* data = segment->data;

    // The last segment may reach past the medium: its tail is zeros and only the
    // blocks that exist are read and reported.
    uint32_t existing = perSegment;
    if (first + perSegment > total) {
        std::memset(data, 0, segment->size);
        existing = first < total ? static_cast<uint32_t>(total - first) : 0;
    }
    segment->defects.clear();
    segment->readResult = resOK;
    if (existing == 0) return;

    // Once the medium has failed a read, the reads ask the medium itself: a
    // read through the system's cache whose read-ahead window meets a failing
    // area is retried there page by page, each retry another wait where the
    // medium hangs.
    if (!m_areas.meets(first, first + existing)) {
        Platform::setLastError(0);
        const Clock::time_point asked = Clock::now();
        const ResultCode rc = m_failedBefore ? m_reader.readUncached(first, existing, data)
                                             : m_reader.read(first, existing, data);
        if (rc == resOK) {
            if (ReadCompletionHandler* handler = m_cache.readCompletionHandler())
                handler->handleReadCompletion(first, existing);
            return;
        }
        if (!handleFailedSegment(segment, first, existing, rc)) return;
        readPiecewise(segment, first, existing, rc, asked);
        return;
    }
    readPiecewise(segment, first, existing, resOK);
}

bool BlockReaderCacheThread::handleFailedSegment(CacheSegment* segment, uint64_t first, uint32_t existing,
                                                 ResultCode rc) {
    if (isProgrammingError(rc, Platform::getLastError())) {
        std::memset(segment->data, 0, segment->size);
        segment->readResult = rc;
        KX_LOG(Log::llError) << "Read of blocks " << first << "+" << existing << " failed with " << rc
                             << ": the request was refused, not the medium";
        if (DefectHandler* handler = m_cache.defectHandler()) handler->handleDefect(rc, first, existing);
        return false;
    }
    m_failedBefore = true;
    // Past the point where the medium stopped answering it is not asked again:
    // each request may wait for its time-out.
    if (rc == resNotReady && first >= m_notReadyFrom) {
        std::memset(segment->data, 0, segment->size);
        KX_LOG(Log::llDebug) << "Read of blocks " << first << "+" << existing << " failed with " << rc
                             << "; zero-filled";
        segment->defects.push_back({first, first + existing});
        if (DefectHandler* handler = m_cache.defectHandler()) handler->handleDefect(rc, first, existing);
        return false;
    }
    return true;
}

namespace {

// The reads of an area search: into the segment where the blocks lie in it,
// else into scratch (their segment reads them again).
class SegmentProbe : public Devices::BlockProbe {
public:
    SegmentProbe(Utils::BlockReader& reader, uint8_t* data, uint64_t first, std::vector<uint8_t>& have,
                 uint32_t blockSize, std::function<bool()> stopped, std::function<void()> between)
        : m_reader(reader), m_data(data), m_first(first), m_have(have), m_blockSize(blockSize),
          m_stopped(std::move(stopped)), m_between(std::move(between)) {}
    ResultCode readBlock(uint64_t block) override { return readBlocks(block, 1); }
    ResultCode readBlocks(uint64_t block, uint32_t count) override {
        const uint64_t end = block + count;
        const bool inside = block >= m_first && end <= m_first + m_have.size();
        uint8_t* into = m_data + (block - m_first) * m_blockSize;
        if (!inside) {
            m_scratch.resize(size_t(count) * m_blockSize);
            into = m_scratch.data();
        }
        Platform::setLastError(0);
        const ResultCode rc = m_reader.readUncached(block, count, into);
        if (rc != resOK) return rc;
        // The part of a request across the segment's border that lies in it.
        const uint64_t from = std::max(block, m_first);
        const uint64_t to = std::min<uint64_t>(end, m_first + m_have.size());
        for (uint64_t b = from; b < to; ++b) {
            if (!inside)
                std::memcpy(m_data + (b - m_first) * m_blockSize, into + (b - block) * m_blockSize, m_blockSize);
            m_have[b - m_first] = 1;
        }
        return rc;
    }
    bool stopped() override { return m_stopped(); }
    void betweenReads() override { m_between(); }

private:
    Utils::BlockReader& m_reader;
    uint8_t* m_data;
    uint64_t m_first;
    std::vector<uint8_t>& m_have;
    uint32_t m_blockSize;
    std::vector<uint8_t> m_scratch;
    std::function<bool()> m_stopped;
    std::function<void()> m_between;
};

}  // namespace

void BlockReaderCacheThread::readPiecewise(CacheSegment* segment, uint64_t first, uint32_t existing,
                                          ResultCode wholeFailed, Clock::time_point wholeAsked) {
    const uint32_t blockSize = m_cache.getBlockSize();
    const uint64_t end = first + existing;
    uint8_t* data = segment->data;
    // Blocks of the segment read so far.
    std::vector<uint8_t> have(existing, 0);
    SegmentProbe probe(m_reader, data, first, have, blockSize, [this] { return readsEnded(); },
                       [this] { serveBetweenSteps(); });
    // Other readers' segments are read between the steps from here on.
    struct Bounding {
        BlockReaderCacheThread& thread;
        explicit Bounding(BlockReaderCacheThread& t) : thread(t) { thread.m_bounding.store(true); }
        ~Bounding() {
            thread.m_bounding.store(false);
            thread.m_putBack.clear();
        }
    } bounding(*this);
    uint64_t at = first;
    while (at < end) {
        if (have[at - first]) {
            ++at;
            continue;
        }
        if (at >= m_notReadyFrom) break;
        uint64_t areaEnd = 0;
        if (m_areas.find(at, areaEnd)) {
            at = std::min(areaEnd, end);
            continue;
        }
        // The run up to the next block read, known unreadable or not answering.
        uint64_t runEnd = std::min(m_areas.nextStart(at, end), std::min(end, m_notReadyFrom));
        for (uint64_t b = at; b < runEnd; ++b)
            if (have[b - first]) {
                runEnd = b;
                break;
            }
        if (readsEnded()) {
            giveUp(segment, first, existing);
            return;
        }
        // The segment's whole read failed already: not asked again as one.
        ResultCode rc = wholeFailed;
        Clock::time_point asked = wholeAsked;
        m_holdFrom = at;
        if (at != first || runEnd != end || rc == resOK) {
            serveBetweenSteps();
            Platform::setLastError(0);
            asked = Clock::now();
            rc = m_reader.readUncached(at, uint32_t(runEnd - at), data + (at - first) * blockSize);
        }
        wholeFailed = resOK;
        if (rc == resOK) {
            std::fill(have.begin() + (at - first), have.begin() + (runEnd - first), 1);
            at = runEnd;
            continue;
        }
        if (isProgrammingError(rc, Platform::getLastError())) {
            handleFailedSegment(segment, first, existing, rc);
            return;
        }
        if (rc != resNotReady && deferFarArea(*segment, at, runEnd, rc, asked)) {
            at = runEnd;
            continue;
        }
        // Block by block up to the first that fails.
        uint64_t failed = runEnd;
        for (uint64_t b = at; b < runEnd && runEnd - at > 1; ++b) {
            // The time other readers' reads took is not the area's.
            asked += serveBetweenSteps();
            if (readsEnded()) {
                giveUp(segment, first, existing);
                return;
            }
            rc = probe.readBlock(b);
            if (rc != resOK) {
                failed = b;
                break;
            }
        }
        if (runEnd - at == 1) failed = at;
        if (failed == runEnd) {
            at = runEnd;
            continue;
        }
        m_failedBefore = true;
        if (rc == resNotReady) {
            m_notReadyFrom = std::min(m_notReadyFrom, failed);
            break;
        }
        if (!searchArea(probe, failed, rc, asked)) {
            giveUp(segment, first, existing);
            return;
        }
    }
    finishPiecewise(segment, first, existing, have);
}

BlockReaderCacheThread::Clock::duration BlockReaderCacheThread::serveBetweenSteps() {
    if (!m_bounding.load()) return {};
    const Clock::time_point began = Clock::now();
    while (!readsEnded()) {
        std::vector<CacheSegment*> chain = takeWaiting();
        if (chain.empty()) break;
        size_t read = 0;
        while (read < chain.size() && !readsEnded() && readWhole(chain[read])) ++read;
        for (size_t i = 0; i < read; ++i) m_cache.completeRead(chain[i]);
        if (read == chain.size()) continue;
        // Not asked again between these steps: its own turn comes after the area.
        if (!readsEnded()) m_putBack.insert(chain[read]->index);
        for (size_t i = read; i < chain.size(); ++i) m_cache.requeue(chain[i]);
        KX_LOG(Log::llDebug) << "Segment " << chain[read]->index << " not read beside a failing area; read after it";
    }
    const Clock::duration spent = Clock::now() - began;
    m_served += spent;
    return spent;
}

std::vector<CacheSegment*> BlockReaderCacheThread::takeWaiting() {
    std::vector<CacheSegment*> taken;
    const uint32_t perSegment = m_cache.getBlocksPerSegment();
    const uint64_t total = m_cache.getBlockCount();
    // The failing area's search asks nothing at or past the next known area.
    const uint64_t holdEnd = m_areas.nextStart(m_holdFrom, total);
    const auto servable = [&](uint64_t index) {
        const uint64_t first = index * perSegment;
        const uint64_t end = std::min<uint64_t>(first + perSegment, total);
        if (first >= end || m_putBack.count(index) || (first < holdEnd && end > m_holdFrom)) return false;
        return end <= m_notReadyFrom && !m_areas.meets(first, end);
    };
    // Inside the cache's segments lock too (taken first, as the cache does),
    // so that a view's request is seen with the read-ahead queued with it.
    std::lock_guard segments(m_cache.m_segmentsLock);
    std::lock_guard lock(m_lock);
    const auto demanded = m_requests.find(CacheSegment::classDemanded);
    if (demanded == m_requests.end()) return taken;
    for (auto it = demanded->second.begin(); it != demanded->second.end(); ++it) {
        if (!servable(it->first)) continue;
        it->second->takenClass = CacheSegment::classDemanded;
        taken.push_back(it->second);
        demanded->second.erase(it);
        break;
    }
    if (demanded->second.empty()) m_requests.erase(demanded);
    if (taken.empty()) return taken;
    const auto ahead = m_requests.find(CacheSegment::classReadAhead);
    if (ahead == m_requests.end()) return taken;
    const size_t most = std::max<uint64_t>(1, kServedAheadBytes / m_cache.getSegmentSize());
    for (uint64_t index = taken.front()->index + 1; taken.size() < most && servable(index); ++index) {
        const auto it = ahead->second.find(index);
        if (it == ahead->second.end()) break;
        it->second->takenClass = CacheSegment::classReadAhead;
        taken.push_back(it->second);
        ahead->second.erase(it);
    }
    if (ahead->second.empty()) m_requests.erase(ahead);
    return taken;
}

bool BlockReaderCacheThread::readWhole(CacheSegment* segment) {
    const uint32_t perSegment = m_cache.getBlocksPerSegment();
    const uint64_t first = segment->index * perSegment;
    const uint64_t total = m_cache.getBlockCount();
    const uint32_t existing = uint32_t(std::min<uint64_t>(perSegment, total - first));
    if (existing < perSegment) std::memset(segment->data, 0, segment->size);
    segment->defects.clear();
    segment->readResult = resOK;
    Platform::setLastError(0);
    if (m_reader.readUncached(first, existing, segment->data) != resOK) return false;
    if (ReadCompletionHandler* handler = m_cache.readCompletionHandler()) handler->handleReadCompletion(first, existing);
    return true;
}

bool BlockReaderCacheThread::leftWhileFar(const CacheSegment& segment) {
    if (m_farFrom == UINT64_MAX) return false;
    const uint64_t scan = m_cache.getScanPosition();
    // Reached by the scan: read as any other place from then on.
    if (scan == UINT64_MAX || scan >= m_farFrom) {
        m_farFrom = UINT64_MAX;
        return false;
    }
    return segment.takenClass == CacheSegment::classReadAhead &&
           segment.index * m_cache.getBlocksPerSegment() >= m_farFrom && farAhead(segment);
}

bool BlockReaderCacheThread::farAhead(const CacheSegment& segment) const {
    if (segment.takenClass != CacheSegment::classDemanded && segment.takenClass != CacheSegment::classReadAhead)
        return false;
    const uint64_t scan = m_cache.getScanPosition();
    if (scan == UINT64_MAX) return false;
    const uint64_t nearBlocks =
        std::max<uint64_t>(BlockReaderCache::farAheadBytes, m_cache.getSegmentSize()) / m_cache.getBlockSize();
    const uint64_t first = segment.index * m_cache.getBlocksPerSegment();
    return first >= scan && first - scan >= nearBlocks;
}

bool BlockReaderCacheThread::deferFarArea(const CacheSegment& segment, uint64_t first, uint64_t end, ResultCode code,
                                          Clock::time_point failingSince) {
    const uint64_t spentMs =
        uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - failingSince).count());
    if (spentMs < Devices::kQuickFailureMs || !farAhead(segment)) return false;
    end = std::min(end, m_cache.getBlockCount());
    if (first >= end) return false;
    m_deferred = true;
    m_farFrom = std::min(m_farFrom, first);
    // Not one block of it was asked alone: it is left whole, not known, to
    // the later try, which asks each block as any area's.
    Devices::UnreadableArea area;
    area.first = first;
    area.end = end;
    area.left = {{first, end}};
    area.code = code;
    area.failedReads = 1;
    area.reads = 1;
    area.elapsedMs = spentMs;
    m_areas.add(first, end, code);
    m_retryable.push_back(area);
    if (DefectHandler* handler = m_cache.defectHandler()) {
        handler->handleUnreadableArea(first, end - first, spentMs);
        handler->handleBlocksNotAsked(first, end - first);
    }
    KX_LOG(Log::llWarning) << "Failing read of blocks " << first << "-" << end - 1 << " in " << spentMs
                           << " ms, far ahead of the scan at block " << m_cache.getScanPosition()
                           << ": not searched now; not known until the later try";
    return true;
}

bool BlockReaderCacheThread::searchArea(Devices::BlockProbe& probe, uint64_t failed, ResultCode code,
                                        Clock::time_point failingSince) {
    const Clock::duration servedBefore = m_served;
    Devices::AreaSearchLimits limits;
    limits.limit = m_areas.nextStart(failed, m_cache.getBlockCount());
    limits.budgetMs = kAreaReadBudgetNowMs;
    Devices::UnreadableArea area = Devices::findUnreadableArea(failed, code, limits, probe);
    if (area.stopped) return false;
    // The blocks given up: up to where the medium stopped answering, when it did.
    if (area.notReadyFrom != UINT64_MAX) {
        m_notReadyFrom = std::min(m_notReadyFrom, area.notReadyFrom);
        area.left = {{failed, std::max(failed, area.notReadyFrom)}};
    }
    const uint64_t blockCount = m_cache.getBlockCount();
    std::vector<Devices::BlockRun> given;
    for (const Devices::BlockRun& run : area.left)
        if (run.first < std::min(run.end, blockCount)) given.push_back({run.first, std::min(run.end, blockCount)});
    uint64_t givenBlocks = 0;
    for (const Devices::BlockRun& run : given) {
        m_areas.add(run.first, run.end, code);
        givenBlocks += run.end - run.first;
    }
    if (!given.empty()) {
        if (area.notReadyFrom == UINT64_MAX) {
            area.left = given;
            area.first = given.front().first;
            area.end = given.back().end;
            m_retryable.push_back(area);
        }
        // Each run given up is told as an area of its own; the time goes with the first.
        uint64_t spentMs = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        Clock::now() - failingSince - (m_served - servedBefore))
                                        .count());
        if (DefectHandler* handler = m_cache.defectHandler()) {
            for (const Devices::BlockRun& run : given) {
                handler->handleUnreadableArea(run.first, run.end - run.first, spentMs);
                spentMs = 0;
            }
            if (area.notReadyFrom == UINT64_MAX)
                for (const Devices::BlockRun& run : Devices::blocksNotKnown(area))
                    handler->handleBlocksNotAsked(run.first, run.end - run.first);
        }
    }
    std::string runs;
    for (size_t i = 0; i < given.size() && i < 8; ++i)
        runs += (i ? ", " : "") + std::to_string(given[i].first) + "-" + std::to_string(given[i].end - 1);
    if (given.size() > 8) runs += ", ...";
    KX_LOG(Log::llWarning) << "Failing area from block " << failed << ": " << area.reads << " reads, "
                           << area.failedReads << " failed, in " << area.elapsedMs << " ms; "
                           << (givenBlocks ? std::to_string(givenBlocks) + " blocks not read (" + runs + ")"
                                           : std::string("every block read"))
                           << (area.notReadyFrom != UINT64_MAX
                                   ? "; the medium stopped answering at block " + std::to_string(area.notReadyFrom)
                                   : std::string());
    return true;
}

namespace {

// The reads of a later try: past the system's cache, each block handed on
// when it reads.
class RetryProbe : public Devices::BlockProbe {
    using Clock = std::chrono::steady_clock;

public:
    RetryProbe(Utils::BlockReader& reader, uint32_t blockSize,
               const std::function<void(uint64_t, const uint8_t*)>& recovered, std::function<bool()> stopped)
        : m_reader(reader), m_blockSize(blockSize), m_recovered(recovered), m_stopped(std::move(stopped)) {}
    ResultCode readBlock(uint64_t block) override { return readBlocks(block, 1); }
    ResultCode readBlocks(uint64_t block, uint32_t count) override {
        m_buffer.resize(size_t(count) * m_blockSize);
        Platform::setLastError(0);
        const ResultCode rc = m_reader.readUncached(block, count, m_buffer.data());
        if (rc == resOK) {
            m_lastRead = Clock::now();
            for (uint32_t i = 0; i < count; ++i) m_recovered(block + i, m_buffer.data() + size_t(i) * m_blockSize);
        }
        return rc;
    }
    bool stopped() override { return m_stopped(); }
    // Since the last block read, or since the probe was made.
    uint64_t idleMs() const {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastRead).count());
    }

private:
    Utils::BlockReader& m_reader;
    uint32_t m_blockSize;
    std::vector<uint8_t> m_buffer;
    const std::function<void(uint64_t, const uint8_t*)>& m_recovered;
    std::function<bool()> m_stopped;
    Clock::time_point m_lastRead = Clock::now();
};

}  // namespace

void BlockReaderCacheThread::runRetry(RetryRequest& request) {
    RetryProbe probe(m_reader, m_cache.getBlockSize(), request.recovered, [this] { return readsEnded(); });
    // Smallest risk first: the areas whose failed reads answered within a
    // second, then those that hung; the smallest first within each, so that
    // the one budget is not spent on a hanging or large area before a quick
    // one had its turn.
    const auto hung = [](const Devices::UnreadableArea& area) {
        return area.elapsedMs >= kHungReadMs * std::max<uint32_t>(1, area.failedReads);
    };
    std::stable_sort(m_retryable.begin(), m_retryable.end(),
                     [&hung](const Devices::UnreadableArea& a, const Devices::UnreadableArea& b) {
                         if (hung(a) != hung(b)) return !hung(a);
                         return a.leftBlocks() < b.leftBlocks();
                     });
    // Each area as it was before this try, and whether it is asked.
    struct Before {
        std::vector<Devices::BlockRun> left;
        uint64_t blocks = 0;
        uint64_t spentMs = 0;
        bool wanted = false;
        bool asked = false;
    };
    std::vector<Before> was;
    for (const Devices::UnreadableArea& area : m_retryable)
        was.push_back({area.left, area.leftBlocks(), area.elapsedMs, request.wanted(area.first, area.end), false});
    // One budget for the whole try: the time other areas spent without a
    // block read counts for each. The blocks beside those read, in every
    // area, first: the most likely to read, before the budget is spent
    // inside one area.
    const auto ask = [&](Devices::UnreadableArea& area, Before& before, bool edgesOnly) {
        if (!before.wanted || readsEnded() || m_notReadyFrom != UINT64_MAX) return true;
        const uint64_t idleMs = probe.idleMs();
        if (idleMs >= request.budgetMs) return false;
        const uint32_t reads = area.reads;
        Devices::retryUnreadableArea(area, request.budgetMs, probe, idleMs, edgesOnly);
        before.asked = before.asked || area.reads > reads;
        if (area.notReadyFrom != UINT64_MAX) m_notReadyFrom = std::min(m_notReadyFrom, area.notReadyFrom);
        return true;
    };
    for (size_t i = 0; i < m_retryable.size(); ++i) ask(m_retryable[i], was[i], true);
    std::vector<Devices::UnreadableArea> left;
    uint64_t notAsked = 0;  // areas the budget left no time for
    for (size_t i = 0; i < m_retryable.size(); ++i) {
        Devices::UnreadableArea area = m_retryable[i];
        if (!ask(area, was[i], false) && !was[i].asked) ++notAsked;
        if (!was[i].asked) {
            left.push_back(area);
            continue;
        }
        const std::vector<Devices::BlockRun>& before = was[i].left;
        const uint64_t blocksBefore = was[i].blocks;
        const uint64_t spentBefore = was[i].spentMs;
        for (const Devices::BlockRun& run : before) m_areas.remove(run.first, run.end);
        for (const Devices::BlockRun& run : area.left) m_areas.add(run.first, run.end, area.code);
        if (!area.left.empty()) left.push_back(area);
        uint64_t spentMs = area.elapsedMs - spentBefore;
        KX_LOG(Log::llWarning) << "Failing area from block " << before.front().first << " asked again: "
                               << blocksBefore - area.leftBlocks() << " of its " << blocksBefore
                               << " blocks not read before read, in " << spentMs << " ms"
                               << (area.stopped ? "; stopped" : "");
        DefectHandler* handler = m_cache.defectHandler();
        if (!handler) continue;
        // Each run told before, cut so that each piece holds one run still
        // left (a run read whole is one piece with nothing left).
        for (const Devices::BlockRun& run : before) {
            std::vector<Devices::BlockRun> pieces;
            for (const Devices::BlockRun& l : area.left)
                if (l.first >= run.first && l.end <= run.end) pieces.push_back(l);
            if (pieces.empty()) {
                handler->handleUnreadableAreaRetried(run.first, run.end - run.first, run.first, 0, spentMs);
                spentMs = 0;
                continue;
            }
            uint64_t from = run.first;
            for (size_t i = 0; i < pieces.size(); ++i) {
                const uint64_t to = i + 1 == pieces.size() ? run.end : pieces[i].end;
                handler->handleUnreadableAreaRetried(from, to - from, pieces[i].first,
                                                     pieces[i].end - pieces[i].first, spentMs);
                spentMs = 0;
                from = to;
            }
        }
        for (const Devices::BlockRun& run : Devices::blocksNotKnown(area))
            handler->handleBlocksNotAsked(run.first, run.end - run.first);
    }
    if (notAsked > 0)
        KX_LOG(Log::llWarning) << notAsked << " failing area(s) not asked again: " << request.budgetMs
                               << " ms passed without a block read";
    m_retryable.swap(left);
}

void BlockReaderCacheThread::giveUp(CacheSegment* segment, uint64_t first, uint32_t existing) {
    KX_LOG(Log::llDebug) << "Read of blocks " << first << "+" << existing << " given up: the reads were ended";
    abandon(segment);
}

void BlockReaderCacheThread::finishPiecewise(CacheSegment* segment, uint64_t first, uint32_t existing,
                                             const std::vector<uint8_t>& have) {
    const uint32_t blockSize = m_cache.getBlockSize();
    // Each run of blocks not read: zeros, with the code of its area.
    std::vector<std::pair<CacheSegment::DefectRange, ResultCode>> failed;
    uint64_t readBlocks = 0;
    for (uint32_t i = 0; i < existing; ++i) {
        if (have[i]) {
            ++readBlocks;
            continue;
        }
        std::memset(segment->data + uint64_t(i) * blockSize, 0, blockSize);
        const uint64_t block = first + i;
        ResultCode code = block >= m_notReadyFrom ? resNotReady : m_areas.codeAt(block);
        if (!failed.empty() && failed.back().first.end == block && failed.back().second == code)
            ++failed.back().first.end;
        else
            failed.push_back({{block, block + 1}, code});
    }
    for (const auto& entry : failed) {
        const CacheSegment::DefectRange range = entry.first;
        if (!segment->defects.empty() && segment->defects.back().end == range.first)
            segment->defects.back().end = range.end;
        else
            segment->defects.push_back(range);
    }
    if (readBlocks > 0)
        if (ReadCompletionHandler* handler = m_cache.readCompletionHandler()) {
            // Runs of blocks that were read, as the handler counts blocks read.
            uint32_t i = 0;
            while (i < existing) {
                if (!have[i]) {
                    ++i;
                    continue;
                }
                uint32_t j = i;
                while (j < existing && have[j]) ++j;
                handler->handleReadCompletion(first + i, j - i);
                i = j;
            }
        }
    if (DefectHandler* handler = m_cache.defectHandler())
        for (const auto& [range, rc] : failed)
            handler->handleDefect(rc, range.first, uint32_t(range.end - range.first));
}

}  // namespace DeviceUtils
