/*
 * Keeps a set of sectors as a map from each range's first sector to its exclusive end. insert
 * merges whatever overlaps or touches and erase trims or splits, so stored ranges stay sorted with
 * a gap between neighbours. The lookups rely on this: one step back from upper_bound finds the
 * only range that can hold a sector.
 */
#include "filesystems/SectorRangeSet.h"

namespace FileSystems {

void SectorRangeSet::insert(SectorRange range) {
    if (range.count == 0) return;
    uint64_t first = range.first;
    uint64_t end = range.end();
    // The stored range starting at or before `first` may overlap or touch it.
    auto it = m_ranges.upper_bound(first);
    if (it != m_ranges.begin()) {
        auto before = std::prev(it);
        // Equality counts as touching: with [10,20) stored, inserting 20 to 25 gives [10,25).
        if (before->second >= first) {
            first = before->first;
            if (before->second > end) end = before->second;
            it = m_ranges.erase(before);
        }
    }
    // Every range that begins inside or right at the end of the new one joins it.
    while (it != m_ranges.end() && it->first <= end) {
        if (it->second > end) end = it->second;
        it = m_ranges.erase(it);
    }
    m_ranges.emplace(first, end);
}

void SectorRangeSet::erase(SectorRange range) {
    if (range.count == 0) return;
    const uint64_t first = range.first;
    const uint64_t end = range.end();
    auto it = m_ranges.upper_bound(first);
    if (it != m_ranges.begin()) {
        auto before = std::prev(it);
        if (before->second > first) {
            const uint64_t storedEnd = before->second;
            before->second = first;
            // Cut from its very first sector, the stored range is now empty and must go.
            if (before->first == first) m_ranges.erase(before);
            // The erased part ended inside this range: taking 20 to 30 out of [10,50) leaves
            // [10,20) and [30,50).
            if (storedEnd > end) {
                m_ranges.emplace(end, storedEnd);
                return;
            }
        }
    }
    while (it != m_ranges.end() && it->first < end) {
        const uint64_t storedEnd = it->second;
        it = m_ranges.erase(it);
        if (storedEnd > end) {
            m_ranges.emplace(end, storedEnd);
            return;
        }
    }
}

bool SectorRangeSet::contains(SectorRange range) const {
    if (m_ranges.empty() || range.count == 0) return false;
    auto it = m_ranges.upper_bound(range.first);
    if (it == m_ranges.begin()) return false;
    --it;
    // Neighbours never touch, so sectors spread over two stored ranges have a missing one between
    // them.
    return it->first <= range.first && range.end() <= it->second;
}

uint64_t SectorRangeSet::nextStart(uint64_t sector) const {
    auto it = m_ranges.upper_bound(sector);
    if (it != m_ranges.begin()) {
        auto before = std::prev(it);
        if (sector < before->second) return sector;
    }
    return it == m_ranges.end() ? none : it->first;
}

std::ostream& operator<<(std::ostream& out, const SectorRangeSet& set) {
    bool first = true;
    for (const auto& [begin, end] : set.m_ranges) {
        if (!first) out << ',';
        out << '[' << begin << ',' << end << '>';
        first = false;
    }
    return out;
}

}  // namespace FileSystems
