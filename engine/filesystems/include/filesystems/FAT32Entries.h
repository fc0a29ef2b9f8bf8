#pragma once
// Reading FAT32 copies in windows: a copy can be far too large to hold, so its
// entries are loaded sector by sector on demand, and the chain statistics run
// through a small cached window and stop after a bounded number of chains.
#include <cstdint>
#include <functional>
#include <vector>

#include "fileinf/DataView.h"
#include "filesystems/FATEntries.h"

namespace FileSystems {

// Entries [first, end) of the copy that starts at sector `copyStart` and holds
// `entryCount` entries, each its low 28 bits (the top 4 are reserved). `end` is clipped to the
// copy; an unreadable sector ends the load with what was read before it.
std::vector<uint32_t> loadFAT32Entries(Utils::DataView& view, uint64_t copyStart, uint64_t entryCount,
                                       uint64_t first, uint64_t end);

// The window cache of the FAT32 statistics: 512 entries of one copy.
class FAT32StatisticsWindow {
public:
    static constexpr uint64_t windowEntries = 512;

    // Entry i of the copy at `copyStart` with `entryCount` entries; 0 for an
    // index past the copy or an entry that could not be read.
    uint32_t entry(Utils::DataView& view, uint64_t copyStart, uint64_t entryCount, uint64_t i);

private:
    const Utils::DataView* m_view = nullptr;
    uint64_t m_copyStart = 0;
    uint64_t m_base = 0;
    std::vector<uint32_t> m_entries;
};

// Chain statistics over a FAT32 copy of `sectors` sectors (128 entries each),
// held to the sectors the view has, merges counted as defects (a table found
// by searching). Stops when 65,536 chain heads have been recorded; the counts so far stand.
inline constexpr uint32_t fat32MaxChainHeads = 65536;
ChainCounts countFAT32Chains(FAT32StatisticsWindow& window, Utils::DataView& view, uint64_t copyStart,
                             uint64_t sectors);
// The same over `n` entries that `entry` gives by index; a value above 32 bits
// stands for an entry no copy could give and ends a walk uncounted.
ChainCounts countFAT32Chains(const std::function<uint64_t(uint64_t)>& entry, uint64_t n, bool mergesAreDefects);

}  // namespace FileSystems
