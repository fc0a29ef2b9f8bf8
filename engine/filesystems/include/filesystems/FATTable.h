#pragma once
// One copy of a volume's FAT, read through the view of the volume (sector 0 =
// the volume's first sector). FAT12 and FAT16 copies are decoded whole at
// construction; FAT32 copies are read in windows of 4,096 entries as chains
// are followed, so a large volume costs bounded memory.
//
// The file-system record and the view are not owned and must outlive the
// table. One thread at a time.
#include <cstdint>
#include <memory>
#include <vector>

#include "filesystems/DataViewDelegate.h"
#include "filesystems/FAT32Entries.h"
#include "filesystems/FileSystemInfo.h"

namespace FileSystems {

// How a chain walk ended.
inline constexpr int32_t chainEnded = 0;         // an end-of-chain value
inline constexpr int32_t chainFreeFirst = 1;     // the first cluster's entry is free
inline constexpr int32_t chainLoop = 2;          // back to a cluster it holds
inline constexpr int32_t chainFreeLater = 3;     // a free entry after the first cluster
inline constexpr int32_t chainOutOfRange = 4;    // bad first cluster or link
// How the chain's length compares with the file size.
inline constexpr int32_t chainLengthMatches = 0;
inline constexpr int32_t chainShorter = 1;
inline constexpr int32_t chainLonger = 2;

class FATTable : public Utils::DataViewDelegate {
public:
    static constexpr uint64_t windowEntries = 4096;

    FATTable(const FileSystemInfo* fileSystem, uint32_t copyIndex, Utils::DataView* view);
    ~FATTable() override;

    // FAT12/FAT16: the copy decoded and passed its chain statistics. FAT32: the
    // statistics over the whole copy pass. Other kinds: false.
    bool isValid();
    // The entry of a cluster; 0 when it lies outside the table or cannot be read.
    uint32_t getEntry(uint32_t cluster);
    // Walks the chain from `firstCluster`; always true. `clusters` receives the
    // clusters in chain order, `status` how the walk ended, `comparison` how
    // the count compares with ceil(fileSize / cluster bytes).
    // A walk that reaches `maxClusters` clusters stops there with status 4
    // (not followed).
    bool followChain(uint32_t firstCluster, uint64_t fileSize, std::vector<uint32_t>& clusters, int32_t& status,
                     int32_t& comparison, uint64_t maxClusters = UINT64_MAX);

    // The copy's first sector and its length in sectors (FAT32: held to what the
    // volume's clusters can use).
    uint32_t getCopyIndex() const { return m_copyIndex; }
    uint64_t getCopyStart() const { return m_copyStart; }
    uint64_t getCopySectors() const { return m_copySectors; }

private:
    bool inEndRange(uint64_t value) const { return value >= m_endFirst && value <= m_endLast; }

    const FileSystemInfo* m_fileSystem;
    uint32_t m_copyIndex;
    uint32_t m_endFirst = 0;
    uint32_t m_endLast = 0;
    uint64_t m_copyStart = 0;
    uint64_t m_copySectors = 0;
    std::vector<uint32_t> m_entries;
    uint64_t m_windowBase = 0;
    std::unique_ptr<FAT32StatisticsWindow> m_statistics;
};

}  // namespace FileSystems
