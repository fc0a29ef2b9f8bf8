#include "devices/UnreadableArea.h"

#include <chrono>
#include <unordered_map>

namespace Devices {

namespace {

class Search {
public:
    Search(uint64_t budgetMs, BlockProbe& probe, UnreadableArea& area)
        : m_budgetMs(budgetMs), m_probe(probe), m_area(area), m_start(std::chrono::steady_clock::now()) {}

    // resOK, the failure's code, or resCancelled when stopped (nothing asked).
    ResultCode ask(uint64_t block) {
        if (m_probe.stopped()) {
            m_area.stopped = true;
            return resCancelled;
        }
        ++m_area.reads;
        const ResultCode rc = m_probe.readBlock(block);
        if (rc == resOK) return rc;
        ++m_area.failedReads;
        ++m_failures[block];
        if (rc == resNotReady && block < m_area.notReadyFrom) m_area.notReadyFrom = block;
        return rc;
    }
    uint32_t failures(uint64_t block) const {
        const auto it = m_failures.find(block);
        return it == m_failures.end() ? 0 : it->second;
    }
    void fail(uint64_t block) { ++m_failures[block]; }
    bool timeLeft() const { return elapsedMs() < m_budgetMs; }
    uint64_t elapsedMs() const {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              m_start)
                            .count());
    }

private:
    uint64_t m_budgetMs;
    BlockProbe& m_probe;
    UnreadableArea& m_area;
    std::chrono::steady_clock::time_point m_start;
    std::unordered_map<uint64_t, uint32_t> m_failures;
};

// The edges of [area.first, area.end) once more, inwards, while there is
// time: a block is given up after its second failed read.
void askEdges(Search& search, UnreadableArea& area) {
    uint64_t first = area.first;
    uint64_t end = area.end;
    bool frontDone = false;
    bool backDone = false;
    const auto retry = [&](uint64_t block, bool& done) {
        const ResultCode rc = search.ask(block);
        if (rc != resOK && search.failures(block) >= 2) done = true;
        return rc == resOK;
    };
    const auto ended = [&] { return area.stopped || area.notReadyFrom != UINT64_MAX; };
    while (first < end && search.timeLeft()) {
        if (!frontDone && retry(first, frontDone)) ++first;
        if (ended()) break;
        // The last block left is the front's.
        if (first >= end || end - 1 == first) {
            if (frontDone) break;
            continue;
        }
        if (!backDone && retry(end - 1, backDone)) --end;
        if (ended()) break;
        if (frontDone && backDone) break;
    }
    area.first = first;
    area.end = end;
    if (first < end) {
        area.firstFailures = search.failures(first);
        area.lastFailures = search.failures(end - 1);
    }
}

}  // namespace

UnreadableArea findUnreadableArea(uint64_t failed, ResultCode code, const AreaSearchLimits& limits,
                                  BlockProbe& probe) {
    UnreadableArea area;
    area.first = failed;
    area.end = limits.limit;
    area.code = code;
    Search search(limits.edgeBudgetMs, probe, area);
    search.fail(failed);
    const auto finish = [&]() -> UnreadableArea {
        area.elapsedMs = search.elapsedMs();
        return area;
    };
    // Ahead at growing distances, until a block reads or the limit is reached.
    uint64_t lastFailed = failed;
    uint64_t readable = limits.limit;
    for (uint64_t step = 1; limits.limit - lastFailed > step; step *= 2) {
        const uint64_t block = lastFailed + step;
        const ResultCode rc = search.ask(block);
        if (area.stopped || area.notReadyFrom != UINT64_MAX) return finish();
        if (rc == resOK) {
            readable = block;
            break;
        }
        lastFailed = block;
    }
    // Back from the block that read down to the last one that fails.
    uint64_t end = lastFailed + 1;
    for (uint64_t block = readable; block-- > lastFailed + 1;) {
        const ResultCode rc = search.ask(block);
        if (area.stopped || area.notReadyFrom != UINT64_MAX) return finish();
        if (rc != resOK) {
            end = block + 1;
            break;
        }
    }
    area.first = failed;
    area.end = end;
    askEdges(search, area);
    return finish();
}


void retryUnreadableEdges(UnreadableArea& area, uint64_t budgetMs, BlockProbe& probe) {
    if (area.first >= area.end) return;
    UnreadableArea again = area;
    again.stopped = false;
    again.notReadyFrom = UINT64_MAX;
    Search search(budgetMs, probe, again);
    // An edge that failed before is given up at its next failure; one never
    // asked yet (inside the area until the edges moved) has two tries.
    if (area.firstFailures > 0) search.fail(area.first);
    if (area.lastFailures > 0 && area.end - 1 != area.first) search.fail(area.end - 1);
    askEdges(search, again);
    again.elapsedMs = area.elapsedMs + search.elapsedMs();
    area = again;
}

}  // namespace Devices
