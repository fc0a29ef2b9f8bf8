/*
 * Measures how well a FAT fits the directory tree: walks the folders breadth first from the root
 * and follows the chains of the folders and files it meets through the given table. Folders found
 * on the way join a queue of sector lists, which the main loop drains. Chain steps and sectors
 * read are bounded over the whole walk; when a bound cuts it, `complete` turns false and the
 * counts cover only the part judged.
 */
#include "filesystems/FATCopyAgreement.h"

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <vector>

#include "OnDiskLayout.h"
#include "filesystems/DirectoryEntry.h"
#include "filesystems/FATTable.h"

namespace FileSystems {

// A `maxChainSteps` of 0 picks the default: twice the volume's cluster limit, but no less than
// `minChainSteps`.
FATCopyAgreement::FATCopyAgreement(const FileSystemInfo& fileSystem, uint64_t rootStart, uint64_t rootSectors,
                                   uint64_t endSector, SectorReader read, uint64_t maxChainSteps)
    : m_fileSystem(fileSystem),
      m_rootStart(rootStart),
      m_rootSectors(rootSectors),
      m_endSector(endSector),
      m_read(std::move(read)),
      m_maxChainSteps(maxChainSteps != 0 ? maxChainSteps
                                         : std::max(minChainSteps, 2 * (uint64_t(fileSystem.BlockCount) + 2))) {}

CopyAgreement FATCopyAgreement::judge(FATTable& fat) const {
    CopyAgreement agreement;
    const bool fat32 = m_fileSystem.type == fstFAT32;
    const uint64_t sectorsPerCluster = m_fileSystem.BlockSize / 512;
    const uint64_t clusterBytes = m_fileSystem.BlockSize;
    const uint64_t limit = m_fileSystem.BlockCount + 2;
    // Also keeps the division by `clusterBytes` below from dividing by zero.
    if (sectorsPerCluster == 0) return agreement;
    const uint64_t maxChainSteps = m_maxChainSteps;
    // A folder holds at most 65,536 entries: its chain is followed no further.
    const uint64_t folderClusters = 65536 * 32 / clusterBytes + 1;
    uint64_t steps = 0;
    uint64_t sectorsRead = 0;
    std::unordered_set<uint32_t> folders;
    std::deque<std::vector<uint64_t>> queue;  // each folder's sectors
    std::vector<uint32_t> chain;
    int32_t status = 0;
    int32_t comparison = 0;
    // Cluster numbers start at 2: with 8 sectors per cluster, cluster 5 begins 24 sectors into the
    // data area. A cluster past the end drops the rest of the chain too.
    const auto sectorsOf = [&](const std::vector<uint32_t>& clusters) {
        std::vector<uint64_t> sectors;
        for (uint32_t cluster : clusters) {
            const uint64_t first = uint64_t(cluster - 2) * sectorsPerCluster + m_fileSystem.RelativeDataSector;
            if (first + sectorsPerCluster > m_endSector) break;
            for (uint64_t i = 0; i < sectorsPerCluster; ++i) sectors.push_back(first + i);
        }
        return sectors;
    };
    // Needs at least one step left: `followChain` takes the first cluster before it tests its
    // bound, so `steps` would pass the maximum and the next subtraction would wrap.
    const auto follow = [&](uint32_t first, uint64_t size, uint64_t cap) {
        const uint64_t left = maxChainSteps - steps;
        fat.followChain(first, size, chain, status, comparison, std::min(cap, left));
        steps += chain.size();
        // Cut by the steps left, the chain was not judged whole.
        if (left < cap && chain.size() >= left) agreement.complete = false;
    };
    // A folder's chain is judged and its sectors queued, a folder once.
    const auto enterFolder = [&](uint32_t cluster) {
        // Without this, folders that link in a loop would be queued again until a bound cut the
        // walk.
        if (!folders.insert(cluster).second) return;
        follow(cluster, 0, folderClusters);
        ++agreement.all;
        if (status == chainEnded) ++agreement.agreeing;
        queue.push_back(sectorsOf(chain));
    };
    if (fat32) {
        const uint32_t root = m_fileSystem.fat32.RootDirectoryCluster;
        if (root < 2 || root >= limit) return agreement;
        enterFolder(root);
    } else {
        // The fixed root area has no chain, so it is queued without being counted.
        std::vector<uint64_t> root;
        for (uint64_t s = m_rootStart; s < m_rootStart + m_rootSectors && s < m_endSector; ++s) root.push_back(s);
        queue.push_back(std::move(root));
    }
    // Past a bound with an entry or a sector left to judge, the walk is cut.
    while (!queue.empty() && agreement.complete) {
        const std::vector<uint64_t> sectors = std::move(queue.front());
        queue.pop_front();
        bool ended = false;
        for (size_t k = 0; k < sectors.size() && !ended && agreement.complete; ++k) {
            if (sectorsRead == maxSectors) {
                agreement.complete = false;
                agreement.sectorBound = true;
                break;
            }
            ++sectorsRead;
            const uint8_t* data = m_read(sectors[k]);
            // An unreadable sector is passed over; the folder's later sectors are still judged.
            if (!data) continue;
            for (uint32_t at = 0; at < 512 && agreement.complete; at += DirEntry::size) {
                const uint8_t* entry = data + at;
                if (entry[0] == 0) {
                    ended = true;  // the folder's entries end here
                    break;
                }
                const uint8_t attributes = entry[DirEntry::attributes];
                if (entry[0] == 0xE5 || entry[0] == '.' || (attributes & 0x3F) == DirEntry::attrLongName ||
                    (attributes & DirEntry::attrLabel) != 0)
                    continue;
                const uint32_t cluster = fat32 ? entryFirstCluster(entry) : le16(entry + DirEntry::clusterLow);
                if (cluster < 2 || cluster >= limit) continue;
                if (steps >= maxChainSteps) {
                    agreement.complete = false;
                    break;
                }
                if ((attributes & DirEntry::attrDirectory) != 0) {
                    enterFolder(cluster);
                    continue;
                }
                const uint64_t size = le32(entry + DirEntry::fileSize);
                // `followChain` takes at least one cluster here, so a size of 0 could never match.
                if (size == 0) continue;
                // The cap is one cluster more than the size needs, so that the end mark is read or
                // an overlong chain shows: 5000 bytes in 2048-byte clusters need 3, and the cap is
                // 4.
                follow(cluster, size, (size + clusterBytes - 1) / clusterBytes + 1);
                ++agreement.all;
                if (status == chainEnded && comparison == chainLengthMatches) ++agreement.agreeing;
            }
        }
    }
    agreement.steps = steps;
    return agreement;
}

}  // namespace FileSystems
