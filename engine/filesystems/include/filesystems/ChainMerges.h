#pragma once
// The clusters of a FAT that two or more links lead to: where chains run into
// one another. A sound FAT has none; a damaged link or a hostile card makes
// them. Built once from one FAT copy, one bit per cluster three times, and
// when asked the links that lead to each merge (at most `maxLinksKept` in
// all).
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace FileSystems {

class FATTable;

class ChainMerges {
public:
    static constexpr uint64_t maxLinksKept = uint64_t(1) << 20;

    // Reads every link of `fat` for clusters 2 to `limit` - 1; with
    // `keepLinks`, twice, keeping the clusters whose links lead to a merge.
    ChainMerges(FATTable& fat, uint64_t limit, bool keepLinks = false);

    // Whether two or more links lead to `cluster`.
    bool isMerge(uint32_t cluster) const { return cluster < m_merge.size() && m_merge[cluster]; }
    // Whether some link leads to `cluster`.
    bool isReached(uint32_t cluster) const { return cluster < m_reached.size() && m_reached[cluster]; }
    // With `keepLinks`: the clusters whose links lead to merge `cluster`, in
    // cluster order; false where they were not kept (past `maxLinksKept`).
    bool linksInto(uint32_t cluster, std::vector<uint32_t>& from) const;

private:
    std::vector<bool> m_merge;
    std::vector<bool> m_reached;
    bool m_linksKept = false;
    bool m_linksCut = false;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_links;
};

}  // namespace FileSystems
