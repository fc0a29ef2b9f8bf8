#include "engine/BlockReaderCacheThread.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "devices/BlockReader.h"
#include "engine/BlockReaderCache.h"
#include "engine/CacheSegment.h"
#include "engine/DefectHandler.h"
#include "engine/ReadCompletionHandler.h"
#include "framework/LogEntry.h"
#include "platform/LastError.h"

namespace DeviceUtils {

namespace {

constexpr int32_t kWakeWaitMs = 50;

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
    cls->second.erase(first);
    if (cls->second.empty()) m_requests.erase(cls);
    return segment;
}

int32_t BlockReaderCacheThread::run() {
    setName("BlockReaderCacheThread");
    while (!isStopRequested()) {
        m_wake.wait(kWakeWaitMs);
        while (!isStopRequested()) {
            CacheSegment* segment = takeNext();
            if (!segment) break;
            readSegment(segment);
            m_cache.completeRead(segment);
        }
    }
    return 0;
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
    ResultCode rc = resOK;
    Platform::setLastError(0);
    if (existing > 0) rc = m_reader.read(first, existing, data);
    segment->defects.clear();

    if (rc == resOK) {
        segment->readResult = resOK;
        if (existing > 0)
            if (ReadCompletionHandler* handler = m_cache.readCompletionHandler())
                handler->handleReadCompletion(first, existing);
        return;
    }

    if (isProgrammingError(rc, Platform::getLastError())) {
        std::memset(data, 0, segment->size);
        segment->readResult = rc;
        KX_LOG(Log::llError) << "Read of blocks " << first << "+" << existing
                             << " failed with " << rc << ": the request was refused, not the medium";
        if (DefectHandler* handler = m_cache.defectHandler()) handler->handleDefect(rc, first, existing);
        return;
    }
    segment->readResult = resOK;
    // Also when the medium stopped answering: the blocks before that point are
    // read, and the first that fails ends the retry (the rest is not asked for).
    // Past that point the medium is not asked again: each request may wait for
    // its time-out.
    if (existing == 1 || (rc == resNotReady && first >= m_notReadyFrom)) {
        std::memset(data, 0, segment->size);
        KX_LOG(Log::llDebug) << "Read of blocks " << first << "+" << existing << " failed with "
                             << rc << "; zero-filled";
        segment->defects.push_back({first, first + existing});
        if (DefectHandler* handler = m_cache.defectHandler()) handler->handleDefect(rc, first, existing);
        return;
    }
    readBlockByBlock(segment, first, existing);
}

void BlockReaderCacheThread::readBlockByBlock(CacheSegment* segment, uint64_t first, uint32_t existing) {
    // Once, block by block, so that one bad sector costs that sector alone; past
    // the system's cache, whose read-ahead fails a whole window around it.
    const uint32_t blockSize = m_cache.getBlockSize();
    uint8_t* data = segment->data;
    std::vector<std::pair<CacheSegment::DefectRange, ResultCode>> failed;
    uint64_t readBlocks = 0;
    for (uint32_t i = 0; i < existing; ++i) {
        // Each read of a hanging area may take seconds: a cancel does not wait
        // for the rest of them.
        if (readsEnded()) {
            KX_LOG(Log::llDebug) << "Read of blocks " << first << "+" << existing
                                 << " given up after " << i << " blocks: the reads were ended";
            abandon(segment);
            return;
        }
        uint8_t* block = data + uint64_t(i) * blockSize;
        Platform::setLastError(0);
        ResultCode rc = m_reader.readUncached(first + i, 1, block);
        if (rc == resOK) {
            ++readBlocks;
            continue;
        }
        if (rc == resNotReady) {
            // The medium went away meanwhile: the rest is not asked for.
            m_notReadyFrom = std::min(m_notReadyFrom, first + i);
            std::memset(block, 0, uint64_t(existing - i) * blockSize);
            failed.push_back({{first + i, first + existing}, rc});
            break;
        }
        std::memset(block, 0, blockSize);
        if (!failed.empty() && failed.back().first.end == first + i && failed.back().second == rc)
            ++failed.back().first.end;
        else
            failed.push_back({{first + i, first + i + 1}, rc});
    }
    KX_LOG(Log::llDebug) << "Read of blocks " << first << "+" << existing << " failed; block by block "
                         << readBlocks << " were read, the rest zero-filled";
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
            uint64_t at = first;
            for (const CacheSegment::DefectRange& range : segment->defects) {
                if (range.first > at) handler->handleReadCompletion(at, uint32_t(range.first - at));
                at = range.end;
            }
            if (at < first + existing) handler->handleReadCompletion(at, uint32_t(first + existing - at));
        }
    if (DefectHandler* handler = m_cache.defectHandler())
        for (const auto& [range, rc] : failed)
            handler->handleDefect(rc, range.first, uint32_t(range.end - range.first));
}

}  // namespace DeviceUtils
