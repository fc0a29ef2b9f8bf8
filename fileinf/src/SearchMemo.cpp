/*
 * Finds a pattern in a view while remembering, per pattern, which stretches were already scanned
 * and where the first hit lay. A repeated or longer search then reads only bytes not covered
 * before. Ranges and hits are stored with the origin added, so callers whose views start at
 * different origins share them; find converts on the way in and out, and search does the scanning
 * and counts the bytes asked for.
 */
#include "fileinf/SearchMemo.h"

#include <algorithm>

#include "fileinf/DataView.h"
#include "fileinf/FindPattern.h"

namespace Utils {

uint64_t SearchMemo::search(DataView& view, uint64_t origin, const Entry& entry, uint64_t start, uint64_t end) {
    m_searched += end > start ? end - start : 0;
    const uint64_t at = findPattern(view, reinterpret_cast<const uint8_t*>(entry.pattern.data()),
                                    uint32_t(entry.pattern.size()), start, end);
    return at == patternNotFound ? at : at + origin;
}

uint64_t SearchMemo::find(DataView& view, uint64_t origin, const uint8_t* pattern, uint32_t patternLength,
                          uint64_t start, uint64_t end) {
    end = std::min(end, view.getSize());
    if (patternLength == 0 || start > end) return findPattern(view, pattern, patternLength, start, end);
    const std::string key(reinterpret_cast<const char*>(pattern), patternLength);
    auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.pattern == key; });
    if (entry == m_entries.end()) {
        m_entries.push_back(Entry{key, {}});
        entry = m_entries.end() - 1;
    }
    const uint64_t s = start + origin;
    const uint64_t e = end + origin;
    // A remembered hit may come from a search with a later end, so it counts only if the whole
    // pattern fits before this one's.
    const auto relative = [&](uint64_t hit) {
        return hit == patternNotFound || hit + patternLength > e ? patternNotFound : hit - origin;
    };
    std::vector<Range>& ranges = entry->ranges;
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        if (range->from > s || s > range->to) continue;
        // The first hit from an earlier start is also the first from s, unless it lies before s;
        // then this range tells nothing about what follows.
        if (range->hit != patternNotFound) {
            if (range->hit >= s) return relative(range->hit);
            continue;
        }
        if (e <= range->to) return patternNotFound;
        // Only the part past what was searched is new; a pattern may
        // straddle the old end.
        const uint64_t resume = std::max(s, range->to - std::min<uint64_t>(range->to, patternLength - 1));
        // With 0 to 100 searched and a 4-byte pattern, scanning resumes at 97.
        const uint64_t hit = search(view, origin, *entry, resume - origin, end);
        range->to = e;
        range->hit = hit;
        return relative(hit);
    }
    const uint64_t hit = search(view, origin, *entry, start, end);
    if (ranges.size() == maxRanges) ranges.erase(ranges.begin());
    ranges.push_back(Range{s, e, hit});
    return relative(hit);
}

}  // namespace Utils
