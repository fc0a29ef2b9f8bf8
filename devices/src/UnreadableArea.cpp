#include "devices/UnreadableArea.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>

namespace Devices {

ResultCode BlockProbe::readBlocks(uint64_t first, uint32_t count) {
    for (uint64_t block = first; block < first + count; ++block)
        if (const ResultCode rc = readBlock(block); rc != resOK) return rc;
    return resOK;
}

namespace {

using Clock = std::chrono::steady_clock;

// At a later try, of the hung failures of a block alone one in this many is
// asked again at once while no read asked again has read: a reader whose
// requests work when asked again is found out before the time runs out on
// first asks.
constexpr uint32_t kAskAgainEvery = 8;

uint64_t msSince(Clock::time_point since) {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The runs of `left` whose blocks failed fewer than `givenUpFrom` reads of
// their own (by default none: skipped by bounding, or left when the time ran
// out). Ascending.
std::vector<BlockRun> blocksUntried(const UnreadableArea& area, uint32_t givenUpFrom = 1) {
    std::vector<BlockRun> runs;
    const auto keep = [&runs](uint64_t first, uint64_t end) {
        if (first >= end) return;
        if (!runs.empty() && runs.back().end == first)
            runs.back().end = end;
        else
            runs.push_back({first, end});
    };
    for (const BlockRun& run : area.left) {
        uint64_t at = run.first;
        for (auto it = area.failures.lower_bound(run.first); it != area.failures.end() && it->first < run.end;
             ++it) {
            if (it->second < givenUpFrom) continue;
            keep(at, it->first);
            at = it->first + 1;
        }
        keep(at, run.end);
    }
    return runs;
}

// The reads of one search or retry over an area's map of blocks.
class Search {
public:
    Search(BlockProbe& probe, UnreadableArea& area) : m_probe(probe), m_area(area), m_start(Clock::now()) {}

    // resOK, the failure's code, or resCancelled when stopped (nothing asked).
    // A read keeps its blocks out of `left`; a failed read of one block counts
    // against that block.
    ResultCode ask(uint64_t first, uint32_t count) {
        const Clock::time_point paused = Clock::now();
        m_probe.betweenReads();
        const Clock::duration pause = Clock::now() - paused;
        m_start += pause;
        m_lastRead += pause;
        if (m_probe.stopped()) {
            m_area.stopped = true;
            return resCancelled;
        }
        ++m_area.reads;
        const Clock::time_point asked = Clock::now();
        const ResultCode rc = count == 1 ? m_probe.readBlock(first) : m_probe.readBlocks(first, count);
        if (rc == resOK) {
            m_lastRead = Clock::now();
            markRead(first, first + count);
            return rc;
        }
        m_lastFailureMs = msSince(asked);
        m_slowestFailureMs = std::max(m_slowestFailureMs, m_lastFailureMs);
        ++m_area.failedReads;
        if (count == 1) {
            ++m_area.failures[first];
            ++m_tries[first];
        }
        if (rc == resNotReady && first < m_area.notReadyFrom) {
            // Not asked again: the medium stopped answering there.
            m_area.notReadyFrom = first;
            if (count == 1) m_area.failures[first] = std::max(m_area.failures[first], kFailuresToGiveUp);
        }
        return rc;
    }
    bool ended() const { return m_area.stopped || m_area.notReadyFrom != UINT64_MAX; }
    // Failed reads of the block in this search (a failure before it counts once).
    uint32_t tries(uint64_t block) const {
        const auto it = m_tries.find(block);
        return it == m_tries.end() ? 0 : it->second;
    }
    void failedBefore(uint64_t block) { m_tries[block] = 1; }
    uint64_t slowestFailureMs() const { return m_slowestFailureMs; }
    uint64_t elapsedMs() const { return msSince(m_start); }

    // Reads the untried blocks of `left`, then the failed ones not given up
    // again, while no `budgetMs` pass without a block read (`idleMs` of them
    // passed already).
    void readLeft(uint64_t budgetMs, uint64_t idleMs = 0, bool edgesOnly = false, bool later = false) {
        m_budgetMs = budgetMs;
        m_later = later;
        m_edgesOnly = edgesOnly;
        m_lastRead = Clock::now() - std::chrono::milliseconds(std::min(idleMs, budgetMs));
        Runs runs(before);
        const auto add = [this, &runs](uint64_t first, uint64_t end) {
            if (first < end) runs.insert({first, end, beside(first, end)});
        };
        for (const BlockRun& run : blocksUntried(m_area)) add(run.first, run.end);
        bool givingAgain = false;
        while (!runs.empty() && goOn()) {
            if (!givingAgain && givesAgain()) {
                // The blocks that failed once read at their second ask too:
                // every run of blocks not given up, whole.
                givingAgain = true;
                runs.clear();
                for (const BlockRun& run : blocksUntried(m_area, kFailuresToGiveUp)) add(run.first, run.end);
                continue;
            }
            const Run run = *runs.begin();
            runs.erase(runs.begin());
            if (edgesOnly && run.beside == Beside::none) break;
            if ((!slow() || givesAgain()) && !edgesOnly) {
                // Reads that fail at once cost little, and where a request
                // asked again reads, its failure once: the run in requests of
                // up to kMaxRunBlocks, halved where one fails.
                for (uint64_t at = run.first; at < run.end && goOn(); at += kMaxRunBlocks)
                    halve(at, std::min<uint64_t>(run.end, at + kMaxRunBlocks), runs);
                continue;
            }
            // Where reads hang (or only the edges are read): a run beside
            // blocks read, from that side to its first block that fails
            // alone; else its middle block alone, then
            // the blocks on each side of it where it read, or each half in its
            // turn where not.
            uint64_t from = run.first, to = run.end;
            if (run.beside == Beside::after) {
                from = readOut(run.end, run.first, false);
            } else if (run.beside == Beside::before) {
                to = readOut(run.first, run.end, true);
            } else {
                const uint64_t middle = run.first + (run.end - run.first) / 2;
                if (askTwice(middle, 1) != resOK) {
                    add(run.first, middle);
                    add(middle + 1, run.end);
                    continue;
                }
                from = readOut(middle, run.first, false);
                to = readOut(middle + 1, run.end, true);
            }
            // What is left each side, but the block whose own read ended the reading out.
            if (from > run.first && m_area.failures.count(from - 1)) --from;
            if (to < run.end && m_area.failures.count(to)) ++to;
            add(run.first, from);
            add(to, run.end);
        }
        if (edgesOnly) return;
        // The blocks not given up once more: those whose failure hung, and
        // those that failed before this search.
        std::vector<uint64_t> again;
        for (const auto& [block, count] : m_area.failures)
            if (tries(block) < kFailuresToGiveUp) again.push_back(block);
        for (uint64_t block : again) {
            if (!goOn()) break;
            ask(block, 1);
        }
    }

private:
    // An untried run, and which of its neighbours was read.
    enum class Beside { before, after, none };
    struct Run {
        uint64_t first;
        uint64_t end;
        Beside beside;
    };
    // The runs beside blocks read first (where areas hang, the blocks most
    // likely to read), then the longest first (the one most likely to hold a
    // readable stretch).
    static bool before(const Run& a, const Run& b) {
        if ((a.beside == Beside::none) != (b.beside == Beside::none)) return a.beside != Beside::none;
        if (a.end - a.first != b.end - b.first) return a.end - a.first > b.end - b.first;
        return a.first < b.first;
    }
    using Runs = std::set<Run, bool (*)(const Run&, const Run&)>;

    bool isLeft(uint64_t block) const {
        const auto it = std::upper_bound(m_area.left.begin(), m_area.left.end(), block,
                                         [](uint64_t b, const BlockRun& run) { return b < run.first; });
        return it != m_area.left.begin() && block < std::prev(it)->end;
    }
    Beside beside(uint64_t first, uint64_t end) const {
        if (!isLeft(end)) return Beside::after;
        if (first > 0 && !isLeft(first - 1)) return Beside::before;
        return Beside::none;
    }

    bool goOn() const { return !ended() && msSince(m_lastRead) < m_budgetMs; }
    // Reads asked again at once after a hung failure have read at least as
    // often as blocks alone failed so: the medium gives at a second ask (at a
    // later try only; the first search leaves such blocks to it).
    bool givesAgain() const {
        return m_later && !m_edgesOnly && m_againRead > 0 && m_againRead >= m_againFailed;
    }
    // Whether a request whose failure hung is asked again at once: any where
    // the medium gives again; else, at a later try, a block alone now and then.
    bool againAtOnce(uint32_t count) const {
        if (givesAgain()) return true;
        return m_later && !m_edgesOnly && count == 1 && m_hungSinceAgain + 1 >= kAskAgainEvery;
    }
    bool slow() const { return m_slowestFailureMs >= kQuickFailureMs; }

    // [first, end) in one request (askTwice); where it fails, each half
    // alone. Once a read has hung, unless the medium gives again, what is
    // left waits in `runs`.
    void halve(uint64_t first, uint64_t end, Runs& runs) {
        if (!goOn()) return;
        if (slow() && !givesAgain()) {
            runs.insert({first, end, beside(first, end)});
            return;
        }
        const ResultCode rc = askTwice(first, uint32_t(end - first));
        if (rc == resOK || end - first == 1) return;
        const uint64_t middle = first + (end - first) / 2;
        halve(first, middle, runs);
        halve(middle, end, runs);
    }

    // A request, and where it failed, once more at once: a block alone whose
    // read failed quickly (not given up yet), or one whose failure hung where
    // againAtOnce says so.
    ResultCode askTwice(uint64_t first, uint32_t count) {
        const ResultCode rc = ask(first, count);
        if (rc == resOK || ended() || (count == 1 && tries(first) >= kFailuresToGiveUp)) return rc;
        if (m_lastFailureMs < kQuickFailureMs) return count == 1 ? ask(first, 1) : rc;
        if (!goOn() || !againAtOnce(count)) {
            ++m_hungSinceAgain;
            return rc;
        }
        m_hungSinceAgain = 0;
        const ResultCode again = ask(first, count);
        // A request of several that fails again may hold one bad block: only
        // a block alone tells that the medium does not give again.
        if (again == resOK)
            ++m_againRead;
        else if (count == 1)
            ++m_againFailed;
        return again;
    }

    // Reads from `at` towards `limit` (up when `up`, else down from `at`,
    // excluded) in requests that grow while they read and halve once one
    // fails, until a block alone fails or the time runs out: the edge of the
    // readable blocks in a few reads. The first block not read going that way
    // (`limit` when all read).
    uint64_t readOut(uint64_t at, uint64_t limit, bool up) {
        uint64_t count = 1;
        bool grow = true;
        while ((up ? at < limit : at > limit) && goOn()) {
            const uint64_t n = std::min<uint64_t>(count, up ? limit - at : at - limit);
            const uint64_t first = up ? at : at - n;
            if (askTwice(first, uint32_t(n)) == resOK) {
                at = up ? at + n : at - n;
                if (grow) count = std::min<uint64_t>(count * 2, kMaxRunBlocks);
                continue;
            }
            if (n == 1) break;
            grow = false;
            count = n / 2;
        }
        return at;
    }

    void markRead(uint64_t first, uint64_t end) {
        std::vector<BlockRun> left;
        for (const BlockRun& run : m_area.left) {
            if (run.end <= first || run.first >= end) {
                left.push_back(run);
                continue;
            }
            if (run.first < first) left.push_back({run.first, first});
            if (end < run.end) left.push_back({end, run.end});
        }
        m_area.left.swap(left);
        m_area.failures.erase(m_area.failures.lower_bound(first), m_area.failures.lower_bound(end));
    }

    BlockProbe& m_probe;
    UnreadableArea& m_area;
    Clock::time_point m_start;
    Clock::time_point m_lastRead;
    uint64_t m_budgetMs = 0;
    uint64_t m_lastFailureMs = 0;
    uint64_t m_slowestFailureMs = 0;
    bool m_edgesOnly = false;
    bool m_later = false;
    // Hung failed reads asked again at once that read, and those of a block
    // alone that failed; the hung failures not asked again since the last
    // that was.
    uint32_t m_againRead = 0;
    uint32_t m_againFailed = 0;
    uint32_t m_hungSinceAgain = 0;
    std::map<uint64_t, uint32_t> m_tries;
};

void setHull(UnreadableArea& area) {
    if (area.left.empty()) {
        area.end = area.first;
        return;
    }
    area.first = area.left.front().first;
    area.end = area.left.back().end;
}

}  // namespace

UnreadableArea findUnreadableArea(uint64_t failed, ResultCode code, const AreaSearchLimits& limits,
                                  BlockProbe& probe) {
    UnreadableArea area;
    area.first = failed;
    area.end = limits.limit;
    area.left = {{failed, limits.limit}};
    area.code = code;
    area.failures[failed] = 1;
    Search search(probe, area);
    search.failedBefore(failed);
    const auto finish = [&]() -> UnreadableArea {
        area.elapsedMs = search.elapsedMs();
        return area;
    };
    // Ahead at growing distances, until a block reads or the limit is reached.
    uint64_t lastFailed = failed;
    uint64_t readable = limits.limit;
    for (uint64_t step = 1; limits.limit - lastFailed > step; step *= 2) {
        const uint64_t block = lastFailed + step;
        const ResultCode rc = search.ask(block, 1);
        if (search.ended()) return finish();
        if (rc == resOK) {
            readable = block;
            break;
        }
        lastFailed = block;
    }
    // Back from the block that read, in growing requests, until one fails.
    uint64_t end = readable;
    for (uint64_t count = 1; end > lastFailed + 1; count = std::min<uint64_t>(count * 2, kMaxRunBlocks)) {
        const uint64_t from = std::max(lastFailed + 1, end - std::min(count, end));
        const ResultCode rc = search.ask(from, uint32_t(end - from));
        if (search.ended()) return finish();
        if (rc != resOK) break;
        end = from;
    }
    // Past `end` every block was read, or lies beyond `readable`.
    area.left = {{failed, end}};
    for (auto it = area.failures.lower_bound(end); it != area.failures.end();) it = area.failures.erase(it);
    // A medium whose failures take their time waits for the later try.
    if (limits.budgetMs > 0 && search.slowestFailureMs() < limits.budgetMs) search.readLeft(limits.budgetMs);
    if (!area.stopped && area.notReadyFrom == UINT64_MAX) setHull(area);
    return finish();
}

void retryUnreadableArea(UnreadableArea& area, uint64_t budgetMs, BlockProbe& probe, uint64_t idleMs, bool edgesOnly) {
    if (area.left.empty() || idleMs >= budgetMs) return;
    UnreadableArea again = area;
    again.stopped = false;
    again.notReadyFrom = UINT64_MAX;
    Search search(probe, again);
    for (const auto& [block, count] : area.failures)
        if (count > 0) search.failedBefore(block);
    search.readLeft(budgetMs, idleMs, edgesOnly, true);
    setHull(again);
    again.elapsedMs = area.elapsedMs + search.elapsedMs();
    area = again;
}

std::vector<BlockRun> blocksNotKnown(const UnreadableArea& area) { return blocksUntried(area, kFailuresToGiveUp); }

}  // namespace Devices
