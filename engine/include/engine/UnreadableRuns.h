#pragma once
// The blocks a pass told unreadable (EventHandler::handleDefect), kept as runs,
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

    void add(uint64_t firstBlock, uint64_t blockCount) {
        if (!m_runs.empty() && m_runs.back().second == firstBlock)
            m_runs.back().second += blockCount;
        else
            m_runs.emplace_back(firstBlock, firstBlock + blockCount);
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

    const std::vector<Run>& runs() const { return m_runs; }

private:
    std::vector<Run> m_runs;
};

}  // namespace KX
