#pragma once
// Half-open ranges of 512-byte sectors and ordered sets of them. A set stores
// disjoint ranges sorted by first sector; ranges that overlap or touch merge.
// Plain values: copy freely, one thread at a time per set.
#include <cstdint>
#include <map>
#include <ostream>

namespace FileSystems {

struct SectorRange {
    uint64_t first = 0;
    uint64_t count = 0;
    // first + count, held at the all-ones value when the sum would wrap.
    uint64_t end() const { return count > ~uint64_t(0) - first ? ~uint64_t(0) : first + count; }
};

class SectorRangeSet {
public:
    static constexpr uint64_t none = ~uint64_t(0);

    // A range of count 0 is ignored.
    void insert(SectorRange range);
    // Takes the range out of the set, splitting a stored range it lies inside.
    void erase(SectorRange range);
    // True when one stored range covers the whole (non-empty) range.
    bool contains(SectorRange range) const;
    // The sector itself when a stored range holds it, else the first sector of
    // the first range after it; `none` when there is no such range.
    uint64_t nextStart(uint64_t sector) const;

    bool empty() const { return m_ranges.empty(); }
    size_t rangeCount() const { return m_ranges.size(); }
    void clear() { m_ranges.clear(); }
    // Stored ranges as first sector -> end sector, ascending.
    const std::map<uint64_t, uint64_t>& ranges() const { return m_ranges; }

    // "[first,end>" per range, joined by ",", nothing for an empty set.
    friend std::ostream& operator<<(std::ostream& out, const SectorRangeSet& set);

private:
    std::map<uint64_t, uint64_t> m_ranges;  // first -> end
};

}  // namespace FileSystems
