/*
 * Folds each added run of blocks into a sorted map of disjoint ranges and keeps a running total,
 * so count() needs no walk over the map.
 */
#include "BlockCoverage.h"

#include <algorithm>
#include <iterator>

namespace KxScan {

void BlockCoverage::add(uint64_t firstBlock, uint32_t blockCount) {
    if (blockCount == 0) return;
    uint64_t begin = firstBlock;
    uint64_t end = firstBlock + blockCount;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Merge every range that overlaps or touches [begin, end).
    auto it = m_ranges.upper_bound(begin);
    // With [0, 10) stored, adding 10 blocks at 10 steps back to it, as 10 >= 10, and leaves one
    // range [0, 20).
    if (it != m_ranges.begin() && std::prev(it)->second >= begin) --it;
    while (it != m_ranges.end() && it->first <= end) {
        begin = std::min(begin, it->first);
        end = std::max(end, it->second);
        m_count -= it->second - it->first;
        it = m_ranges.erase(it);
    }
    m_ranges.emplace(begin, end);
    m_count += end - begin;
}

uint64_t BlockCoverage::count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

}  // namespace KxScan
