#include "filesystems/FATTable.h"

#include <algorithm>
#include <unordered_set>

#include "filesystems/FATEntries.h"

namespace FileSystems {

FATTable::FATTable(const FileSystemInfo* fileSystem, uint32_t copyIndex, Utils::DataView* view)
    : DataViewDelegate(view), m_fileSystem(fileSystem), m_copyIndex(copyIndex) {
    const uint64_t length = fileSystem->getLengthOfFAT();
    const uint64_t offset = fileSystem->getOffsetOfFirstFAT();
    m_copyStart = (uint64_t(copyIndex) * length + offset) / 512;
    m_copySectors = length / 512;

    std::vector<uint16_t> entries;
    switch (fileSystem->type) {
    case fstFAT12:
        m_endFirst = fat12EndFirst;
        m_endLast = fat12EndLast;
        // The reader holds the length to what 12-bit links can address, so a
        // damaged sectors-per-FAT never sizes the table.
        if (readFAT12Entries(*this, m_copyStart, m_copySectors, entries) && countFAT12Chains(entries).plausible())
            m_entries.assign(entries.begin(), entries.end());
        break;
    case fstFAT16:
        m_endFirst = fat16EndFirst;
        m_endLast = fat16EndLast;
        if (readFAT16Entries(*this, m_copyStart, m_copySectors, entries) && countFAT16Chains(entries).plausible())
            m_entries.assign(entries.begin(), entries.end());
        break;
    case fstFAT32: {
        m_endFirst = fat32EndFirst;
        m_endLast = fat32EndLast;
        // Entries past the last cluster are never links: the copy is held to
        // what the volume's clusters use, whatever its recorded length.
        const uint64_t usedSectors = ((fileSystem->BlockCount + 2) * 4 + 511) / 512;
        m_copySectors = std::min(m_copySectors, usedSectors);
        m_statistics = std::make_unique<FAT32StatisticsWindow>();
        break;
    }
    default:
        break;
    }
}

FATTable::~FATTable() = default;

bool FATTable::isValid() {
    switch (m_fileSystem->type) {
    case fstFAT12:
    case fstFAT16:
        return !m_entries.empty();
    case fstFAT32:
        return countFAT32Chains(*m_statistics, *this, m_copyStart, m_copySectors).plausible();
    default:
        return false;
    }
}

uint32_t FATTable::getEntry(uint32_t cluster) {
    if (cluster < m_windowBase || cluster - m_windowBase >= m_entries.size()) {
        if (m_fileSystem->type != fstFAT32) return 0;
        const uint64_t base = cluster - cluster % 128;
        m_entries = loadFAT32Entries(*this, m_copyStart, m_copySectors * 128, base, base + windowEntries);
        m_windowBase = base;
        if (cluster - m_windowBase >= m_entries.size()) return 0;
    }
    return m_entries[cluster - m_windowBase];
}

bool FATTable::followChain(uint32_t firstCluster, uint64_t fileSize, std::vector<uint32_t>& clusters,
                           int32_t& status, int32_t& comparison, uint64_t maxClusters) {
    clusters.clear();
    const uint64_t clusterBytes = m_fileSystem->BlockSize;
    const uint64_t expected = clusterBytes ? (fileSize + clusterBytes - 1) / clusterBytes : 0;
    const uint64_t limit = m_fileSystem->BlockCount + 2;
    if (firstCluster < 2 || firstCluster >= limit) {
        status = chainOutOfRange;
        comparison = chainShorter;
        return true;
    }
    std::unordered_set<uint32_t> visited;
    uint64_t c = firstCluster;
    for (;;) {
        if (!visited.insert(uint32_t(c)).second) {
            status = chainLoop;
            break;
        }
        clusters.push_back(uint32_t(c));
        if (clusters.size() >= maxClusters) {
            status = chainOutOfRange;
            break;
        }
        c = getEntry(uint32_t(c));
        if (inEndRange(c)) {
            status = chainEnded;
            break;
        }
        if (c == 0) {
            status = clusters.size() == 1 ? chainFreeFirst : chainFreeLater;
            break;
        }
        if (c < 2 || c >= limit) {
            status = chainOutOfRange;
            break;
        }
    }
    const uint64_t count = clusters.size();
    comparison = count == expected ? chainLengthMatches : count < expected ? chainShorter : chainLonger;
    return true;
}

}  // namespace FileSystems
