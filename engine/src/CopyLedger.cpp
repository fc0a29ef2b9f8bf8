/*
 * Decides whether a set of write runs may be copied, by measuring how many of their bytes repeat.
 * The runs are first merged into disjoint ranges, which are then compared with the map of earlier
 * copies. Only when the repeats fit the limit are they charged and the ranges added to the map.
 */
#include "CopyLedger.h"

#include <algorithm>
#include <iterator>

namespace KX {

std::vector<CopyLedger::Range> CopyLedger::merged(const std::vector<WriteRun>& runs) {
    std::vector<Range> ranges;
    for (const WriteRun& run : runs)
        if (run.length) ranges.push_back({run.offset, run.offset + std::min(run.length, UINT64_MAX - run.offset)});
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::vector<Range> out;
    for (const Range& range : ranges) {
        if (!out.empty() && range.begin <= out.back().end)
            out.back().end = std::max(out.back().end, range.end);
        else
            out.push_back(range);
    }
    return out;
}

uint64_t CopyLedger::copiedWithin(const std::vector<Range>& ranges, uint64_t limit) const {
    uint64_t copied = 0;
    for (const Range& range : ranges) {
        // Steps back one entry, because a range that begins earlier may still reach into this one;
        // if it does not, the end > begin test skips it.
        auto it = m_copied.upper_bound(range.begin);
        if (it != m_copied.begin()) --it;
        for (; it != m_copied.end() && it->first < range.end; ++it) {
            const uint64_t begin = std::max(it->first, range.begin);
            const uint64_t end = std::min(it->second, range.end);
            if (end > begin) copied += end - begin;
            if (copied > limit) return copied;
        }
    }
    return copied;
}

bool CopyLedger::take(const std::vector<WriteRun>& runs, bool whole) {
    // With an allowance of 100 and 20 used, the limit is 80 for a whole find and 40 otherwise. It
    // cannot underflow, since no more than the limit is ever added to m_repeated.
    const uint64_t limit = whole ? m_allowance - m_repeated : (m_allowance - m_repeated) / 2;
    const std::vector<Range> ranges = merged(runs);
    uint64_t total = 0;
    uint64_t spanned = 0;
    // Clamped just as in merged(), so total is not less than spanned: runs 0 to 10 and 5 to 15
    // give 20 - 15 = 5 repeated bytes.
    for (const WriteRun& run : runs) total += std::min(run.length, UINT64_MAX - run.offset);
    for (const Range& range : ranges) spanned += range.end - range.begin;
    const uint64_t within = total - spanned;  // copied twice by the runs themselves
    // Must come before the subtraction below, which would otherwise wrap around.
    if (within > limit) return false;
    const uint64_t repeated = within + copiedWithin(ranges, limit - within);
    if (repeated > limit) return false;
    m_repeated += repeated;
    for (const Range& range : ranges) add(range);
    return true;
}

void CopyLedger::add(const Range& range) {
    uint64_t begin = range.begin;
    uint64_t end = range.end;
    auto it = m_copied.upper_bound(begin);
    // Touching counts as overlap, here and in the loop, which keeps the map's ranges apart: adding
    // 10 to 20 to 0 to 10 leaves one entry, 0 to 20.
    if (it != m_copied.begin() && std::prev(it)->second >= begin) --it;
    while (it != m_copied.end() && it->first <= end) {
        begin = std::min(begin, it->first);
        end = std::max(end, it->second);
        it = m_copied.erase(it);
    }
    m_copied.emplace(begin, end);
}

}  // namespace KX
