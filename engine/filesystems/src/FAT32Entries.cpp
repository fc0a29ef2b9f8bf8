/*
 * Reads FAT32 tables as 28-bit entries and counts their chains by ends reached and defects met.
 * Loading decodes a stretch of sectors into a vector; the window keeps the last stretch loaded, so
 * nearby lookups need no new read. One chain count takes its entries from that window and hands
 * them to the other, which works on any function that gives entries.
 */
#include "filesystems/FAT32Entries.h"

#include <functional>
#include <unordered_set>

#include "OnDiskLayout.h"
#include "filesystems/SectorRangeSet.h"

namespace FileSystems {

// Stops at the first sector that cannot be read, so the result may be shorter than asked. A start
// inside a sector is allowed: `first` 130 begins at entry 2 of the copy's second sector.
std::vector<uint32_t> loadFAT32Entries(Utils::DataView& view, uint64_t copyStart, uint64_t entryCount,
                                       uint64_t first, uint64_t end) {
    std::vector<uint32_t> entries;
    if (end > entryCount) end = entryCount;
    if (first >= end) return entries;
    entries.reserve(end - first);
    uint64_t i = first;
    while (i < end) {
        const uint8_t* data = readSector(view, copyStart + i / 128);
        if (!data) break;
        for (uint64_t k = i % 128; k < 128 && i < end; ++k, ++i) entries.push_back(le32(data + 4 * k) & fat32EntryMask);
    }
    return entries;
}

uint32_t FAT32StatisticsWindow::entry(Utils::DataView& view, uint64_t copyStart, uint64_t entryCount, uint64_t i) {
    if (i >= entryCount) return 0;
    const bool cached = m_view == &view && m_copyStart == copyStart && i >= m_base && i - m_base < m_entries.size();
    if (!cached) {
        uint64_t base = i;
        // Near the table's end the window is moved back, so that it is filled with the entries
        // before `i` too.
        if (i + windowEntries > entryCount) base = entryCount < 640 ? 0 : entryCount - windowEntries;
        m_entries = loadFAT32Entries(view, copyStart, entryCount, base, base + windowEntries);
        m_view = &view;
        m_copyStart = copyStart;
        m_base = base;
        // The load was cut short before `i`: the entry then reads as free.
        if (i < m_base || i - m_base >= m_entries.size()) return 0;
    }
    return m_entries[i - m_base];
}

ChainCounts countFAT32Chains(FAT32StatisticsWindow& window, Utils::DataView& view, uint64_t copyStart,
                             uint64_t sectors) {
    // Sectors past the view's end can never be read: they do not count.
    const uint64_t viewSectors = view.getSize() / 512;
    if (copyStart >= viewSectors) return {};
    if (sectors > viewSectors - copyStart) sectors = viewSectors - copyStart;
    const uint64_t n = sectors * 128;
    return countFAT32Chains([&](uint64_t i) -> uint64_t { return window.entry(view, copyStart, n, i); }, n, true);
}

ChainCounts countFAT32Chains(const std::function<uint64_t(uint64_t)>& entry, uint64_t n, bool mergesAreDefects) {
    ChainCounts counts;
    // Visited clusters as runs: a chain of consecutive clusters costs one range.
    SectorRangeSet visited;
    std::unordered_set<uint32_t> heads;
    uint32_t headsRecorded = 0;
    // Whether `target` lies on the chain from `start` within `steps` steps: a
    // walk that reaches its own chain loops, one that reaches another merges.
    const auto onChain = [&](uint64_t start, uint64_t steps, uint64_t target) {
        for (uint64_t v = start, k = 0; k <= steps && v < n; ++k, v = entry(v))
            if (v == target) return true;
        return false;
    };
    // The bound counts walks begun: a head erased later does not give its place back.
    for (uint64_t i = 2; i < n && headsRecorded < fat32MaxChainHeads; ++i) {
        const uint64_t value = entry(i);
        if (value == 0 || value == fat32Bad || value > 0xFFFFFFFF || visited.contains({i, 1})) continue;
        if (value == 1) {
            ++counts.defects;
            continue;
        }
        visited.insert({i, 1});
        uint64_t v = value;
        uint64_t steps = 0;
        for (;;) {
            // Tested before `visited`, which holds earlier heads too: with 5 -> 6 -> end walked
            // first, 9 -> 5 only extends that chain and is no merge. Cluster 9 replaces 5 as the
            // head, and the end is not counted twice.
            if (heads.erase(uint32_t(v))) break;
            if (v >= fat32EndFirst && v <= fat32EndLast) {
                ++counts.ends;
                break;
            }
            if (v < 2 || v >= n) {
                ++counts.defects;
                break;
            }
            if (visited.contains({v, 1})) {
                if (mergesAreDefects || onChain(i, steps, v)) ++counts.defects;
                break;
            }
            visited.insert({v, 1});
            ++steps;
            v = entry(v);
            if (v > 0xFFFFFFFF) break;  // a link no copy could give
        }
        // Added only after the walk, so a chain linking back to its own start is met in `visited`
        // and counted as a defect.
        heads.insert(uint32_t(i));
        ++headsRecorded;
    }
    return counts;
}

}  // namespace FileSystems
