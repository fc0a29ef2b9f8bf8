/*
 * Guesses where a deleted folder goes on once its chain is erased, by walking forward from its
 * first cluster. take learns from the folder's entries which later clusters their data fills; next
 * steps past those, past clusters in use and past other data to the next candidate. A candidate
 * that holds no entries is counted through passOver, whose false ends the search.
 */
#include "filesystems/DeletedFolderWalk.h"

#include <algorithm>

#include "OnDiskLayout.h"
#include "filesystems/DirectoryEntry.h"
#include "filesystems/FATTable.h"

namespace FileSystems {

DeletedFolderWalk::DeletedFolderWalk(FATTable& fat, uint32_t firstCluster, uint64_t clusterBytes, uint64_t limit,
                                     uint64_t maxPassedOver, std::function<bool(uint32_t)> otherData)
    : m_fat(fat),
      m_clusterBytes(std::max<uint64_t>(clusterBytes, 1)),
      m_limit(limit),
      m_maxPassedOver(maxPassedOver),
      m_otherData(std::move(otherData)),
      m_cluster(firstCluster) {}

void DeletedFolderWalk::take(const std::vector<RawDirectoryEntry>& entries) {
    m_missed = 0;
    for (const RawDirectoryEntry& entry : entries) {
        const uint8_t attributes = entry[DirEntry::attributes];
        if (entry[0] == 0 || entry[0] == '.' || (attributes & 0x3F) == DirEntry::attrLongName ||
            (attributes & DirEntry::attrLabel) != 0)
            continue;
        const uint64_t first = entryFirstCluster(entry.data());
        if (first <= m_cluster || first >= m_limit) continue;
        // A folder's size field is not used and counts as one byte, so one cluster; a 5000-byte
        // file at 2048 bytes per cluster takes 3.
        const uint64_t size = (attributes & DirEntry::attrDirectory) ? 1 : le32(entry.data() + DirEntry::fileSize);
        const uint64_t clusters = std::max<uint64_t>((size + m_clusterBytes - 1) / m_clusterBytes, 1);
        m_largest = std::max(m_largest, clusters);
        uint64_t& end = m_named[first];
        end = std::max(end, std::min(first + clusters, m_limit));
    }
}

// The folder may be interrupted for as many clusters as the largest data named so far fills; take
// starts the count again.
bool DeletedFolderWalk::passOver() { return ++m_missed <= m_largest; }

uint32_t DeletedFolderWalk::next(uint64_t& passedOver) {
    uint64_t skipped = 0;
    for (++m_cluster; m_cluster < m_limit; ++m_cluster) {
        // Named data that starts at or before this cluster and reaches past it.
        auto named = m_named.upper_bound(m_cluster);
        if (named != m_named.begin() && std::prev(named)->second > m_cluster) {
            const uint64_t end = std::prev(named)->second;
            skipped += end - m_cluster;
            passedOver += end - m_cluster;
            // The loop's increment then lands on end, the first cluster past the named data.
            m_cluster = end - 1;
        } else if (m_fat.getEntry(uint32_t(m_cluster)) != 0 && !m_fat.isErasedEntry(uint32_t(m_cluster))) {
            ++skipped;
            ++passedOver;
        } else if (m_otherData && m_otherData(uint32_t(m_cluster))) {
            // Not read, and counted as a cluster that held no entries of it.
            if (!passOver()) return none;
        } else {
            return uint32_t(m_cluster);
        }
        if (skipped > m_maxPassedOver) return none;
    }
    return none;
}

}  // namespace FileSystems
