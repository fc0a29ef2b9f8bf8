/*
 * Scans a FAT once to mark the clusters that two or more entries point at, and on request scans it
 * again to record which clusters point at each of them, up to a fixed total of links.
 */
#include "filesystems/ChainMerges.h"

#include "filesystems/FATTable.h"

namespace FileSystems {

ChainMerges::ChainMerges(FATTable& fat, uint64_t limit, bool keepLinks)
    : m_merge(limit, false), m_reached(limit, false), m_linksKept(keepLinks) {
    for (uint64_t cluster = 2; cluster < limit; ++cluster) {
        const uint64_t next = fat.getEntry(uint32_t(cluster));
        if (next < 2 || next >= limit) continue;
        if (m_reached[next])
            m_merge[next] = true;
        else
            m_reached[next] = true;
    }
    if (!keepLinks) return;
    uint64_t kept = 0;
    for (uint64_t cluster = 2; cluster < limit && !m_linksCut; ++cluster) {
        const uint64_t next = fat.getEntry(uint32_t(cluster));
        if (next < 2 || next >= limit || !m_merge[next]) continue;
        if (kept == maxLinksKept) {
            // One link past the limit would leave the lists incomplete, so linksInto then answers
            // false for every cluster.
            m_linksCut = true;
            break;
        }
        m_links[uint32_t(next)].push_back(uint32_t(cluster));
        ++kept;
    }
}

bool ChainMerges::linksInto(uint32_t cluster, std::vector<uint32_t>& from) const {
    from.clear();
    if (!m_linksKept || m_linksCut) return false;
    if (const auto it = m_links.find(cluster); it != m_links.end()) from = it->second;
    return true;
}

}  // namespace FileSystems
