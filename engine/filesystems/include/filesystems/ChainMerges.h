#pragma once
// The clusters of a FAT that two or more links lead to: where chains run into
// one another. A sound FAT has none; a damaged link or a hostile card makes
// them. Built once from one FAT copy, one bit per cluster twice.
#include <cstdint>
#include <vector>

namespace FileSystems {

class FATTable;

class ChainMerges {
public:
    // Reads every link of `fat` for clusters 2 to `limit` - 1.
    ChainMerges(FATTable& fat, uint64_t limit);

    // Whether two or more links lead to `cluster`.
    bool isMerge(uint32_t cluster) const { return cluster < m_merge.size() && m_merge[cluster]; }

private:
    std::vector<bool> m_merge;
};

}  // namespace FileSystems
