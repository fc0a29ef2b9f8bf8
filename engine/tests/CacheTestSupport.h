#pragma once
// Shared pieces of the block cache tests: a thread-safe recorder of the cache's
// completion, defect and unreadable-area reports, ground-truth bytes and a worker-thread counter.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/DefectHandler.h"
#include "engine/ReadCompletionHandler.h"
#include "engine/UnreadableRuns.h"
#include "framework/CriticalSection.h"
#include "framework/Thread.h"

// The cache's segment in bytes, as the tests set it up.
inline constexpr uint32_t kSegment = 32768;

struct CacheReport {
    bool defect;
    ResultCode code;
    uint64_t firstBlock;
    uint32_t blockCount;
    bool operator==(const CacheReport&) const = default;
};

class RecordingCacheHandler : public DeviceUtils::ReadCompletionHandler,
                              public DeviceUtils::DefectHandler {
public:
    void handleReadCompletion(uint64_t firstBlock, uint32_t blockCount) override {
        std::lock_guard lock(m_lock);
        m_reports.push_back({false, resOK, firstBlock, blockCount});
    }
    void handleDefect(ResultCode code, uint64_t firstBlock, uint32_t blockCount) override {
        std::lock_guard lock(m_lock);
        m_reports.push_back({true, code, firstBlock, blockCount});
    }
    void handleUnreadableArea(uint64_t firstBlock, uint64_t blockCount, uint64_t /*elapsedMs*/) override {
        std::lock_guard lock(m_lock);
        m_areas.push_back({firstBlock, blockCount});
        m_notAsked.remove(firstBlock, blockCount);
    }
    void handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t, uint64_t leftCount,
                                     uint64_t) override {
        std::lock_guard lock(m_lock);
        m_retried.push_back({blockCount, leftCount});
        m_notAsked.remove(firstBlock, blockCount);
    }
    void handleBlocksNotAsked(uint64_t firstBlock, uint64_t blockCount) override {
        std::lock_guard lock(m_lock);
        m_notAsked.add(firstBlock, blockCount);
    }
    // The blocks told not asked alone, as the last report of each area left them.
    std::vector<std::pair<uint64_t, uint64_t>> notAsked() const {
        std::lock_guard lock(m_lock);
        return m_notAsked.runs();
    }
    // (blocks before, blocks left) of each area asked again, in order.
    std::vector<std::pair<uint64_t, uint64_t>> retried() const {
        std::lock_guard lock(m_lock);
        return m_retried;
    }
    // (first block, block count) of each area told, in order.
    std::vector<std::pair<uint64_t, uint64_t>> areas() const {
        std::lock_guard lock(m_lock);
        return m_areas;
    }
    std::vector<CacheReport> reports() const {
        std::lock_guard lock(m_lock);
        return m_reports;
    }
    std::vector<CacheReport> defects() const {
        std::vector<CacheReport> out;
        for (const auto& r : reports())
            if (r.defect) out.push_back(r);
        return out;
    }

private:
    mutable CriticalSection m_lock;
    std::vector<CacheReport> m_reports;
    std::vector<std::pair<uint64_t, uint64_t>> m_areas;
    std::vector<std::pair<uint64_t, uint64_t>> m_retried;
    KX::UnreadableRuns m_notAsked;
};

// The medium's bytes padded with zeros to whole segments: what a view must show.
inline std::vector<uint8_t> paddedTruth(const std::vector<uint8_t>& medium, uint64_t segmentCount,
                                        uint32_t segmentSize) {
    std::vector<uint8_t> truth(medium);
    truth.resize(segmentCount * segmentSize, 0);
    return truth;
}

// Worker threads alive now (the engine's and the tests' own).
inline size_t countThreads() { return Threads::Thread::getRunCount(); }
