#pragma once
// The blocks a pass told unreadable (EventHandler::handleDefect), kept as
// ascending merged runs (a block told twice counts once),
// and what leaves them when an area is asked again at the pass's end
// (handleUnreadableAreaRetried). An area may reach past the blocks told: only
// those count. One thread at a time.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace KX {

class UnreadableRuns {
public:
    using Run = std::pair<uint64_t, uint64_t>;  // blocks [first, end)

    // Adds the blocks, in any order (a block told twice counts once); the runs
    // stay ascending and merged. Answers how many blocks were new.
    uint64_t add(uint64_t firstBlock, uint64_t blockCount) {
        uint64_t first = firstBlock;
        uint64_t end = firstBlock + blockCount;
        if (first >= end) return 0;
        // The runs that meet or touch [first, end) become one.
        auto from = std::lower_bound(m_runs.begin(), m_runs.end(), first,
                                     [](const Run& run, uint64_t block) { return run.second < block; });
        auto to = from;
        while (to != m_runs.end() && to->first <= end) {
            first = std::min(first, to->first);
            end = std::max(end, to->second);
            ++to;
        }
        uint64_t before = 0;
        for (auto it = from; it != to; ++it) before += it->second - it->first;
        const auto at = m_runs.erase(from, to);
        m_runs.insert(at, Run{first, end});
        return (end - first) - before;
    }

    // The area of `blockCount` blocks from `firstBlock` keeps only `leftCount`
    // from `leftFirst`; answers how many blocks told unreadable were read.
    uint64_t retried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst, uint64_t leftCount) {
        const uint64_t end = firstBlock + blockCount;
        const uint64_t leftEnd = leftFirst + leftCount;
        std::vector<Run> runs;
        uint64_t read = 0;
        for (const auto& [first, last] : m_runs) {
            read += last - first;
            // The parts of the run outside the area, and inside what is left of it.
            const auto keep = [&](uint64_t from, uint64_t to) {
                if (from < to) runs.emplace_back(from, to);
            };
            keep(first, std::min(last, firstBlock));
            keep(std::max(first, leftFirst), std::min(last, leftEnd));
            keep(std::max(first, end), last);
        }
        for (const auto& [first, last] : runs) read -= last - first;
        m_runs.swap(runs);
        return read;
    }

    // Takes the blocks [firstBlock, firstBlock + blockCount) out.
    void remove(uint64_t firstBlock, uint64_t blockCount) { retried(firstBlock, blockCount, firstBlock, 0); }

    // The blocks in both, as ascending runs.
    std::vector<Run> common(const UnreadableRuns& other) const {
        std::vector<Run> both;
        auto a = m_runs.begin();
        auto b = other.m_runs.begin();
        while (a != m_runs.end() && b != other.m_runs.end()) {
            const uint64_t first = std::max(a->first, b->first);
            const uint64_t end = std::min(a->second, b->second);
            if (first < end) both.emplace_back(first, end);
            if (a->second < b->second)
                ++a;
            else
                ++b;
        }
        return both;
    }

    // Ascending, disjoint and not touching.
    const std::vector<Run>& runs() const { return m_runs; }
    uint64_t blocks() const {
        uint64_t blocks = 0;
        for (const auto& [first, end] : m_runs) blocks += end - first;
        return blocks;
    }

private:
    std::vector<Run> m_runs;
};

}  // namespace KX
