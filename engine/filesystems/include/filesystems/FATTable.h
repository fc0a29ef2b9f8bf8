#pragma once
// A volume's FAT, read through the view of the volume (sector 0 = the volume's
// first sector) from where the record puts it, for the length it gives: one
// copy first, each sector it cannot give taken from the other copies, or from
// those given (see FATCopies). An entry is what the file system defines: 12 or
// 16 bits, or the low 28 bits of a FAT32 entry's 32. FAT12 and FAT16 tables are decoded whole at construction; FAT32
// tables are read in windows of 4,096 entries as chains are followed, so a
// large volume costs bounded memory.
//
// The file-system record and the view are not owned and must outlive the
// table. One thread at a time.
#include <cstdint>
#include <memory>
#include <vector>

#include "filesystems/DataViewDelegate.h"
#include "filesystems/FAT32Entries.h"
#include "filesystems/FATCopies.h"
#include "filesystems/FileSystemInfo.h"

namespace FileSystems {

// How a chain walk ended.
inline constexpr int32_t chainEnded = 0;         // an end-of-chain value
inline constexpr int32_t chainFreeFirst = 1;     // the first cluster's entry is free
inline constexpr int32_t chainLoop = 2;          // back to a cluster it holds
inline constexpr int32_t chainFreeLater = 3;     // a free entry after the first cluster
inline constexpr int32_t chainOutOfRange = 4;    // bad first cluster or link
inline constexpr int32_t chainUnknown = 5;       // a link no copy could give
// How the chain's length compares with the file size.
inline constexpr int32_t chainLengthMatches = 0;
inline constexpr int32_t chainShorter = 1;
inline constexpr int32_t chainLonger = 2;

class FATTable : public Utils::DataViewDelegate {
public:
    static constexpr uint64_t windowEntries = 4096;
    // The entry of a cluster whose FAT sector no copy could give.
    static constexpr uint64_t unknownEntry = uint64_t(1) << 32;

    FATTable(const FileSystemInfo* fileSystem, uint32_t copyIndex, Utils::DataView* view);
    // The same with the copies (0-based, in the order asked) that may give a
    // sector copy `copyIndex` cannot; an empty list makes the copy stand alone.
    // With `freeOverErased`, erased entries the others give free are free (see
    // FATCopies).
    FATTable(const FileSystemInfo* fileSystem, uint32_t copyIndex, Utils::DataView* view,
             const std::vector<uint32_t>& others, bool freeOverErased = false);
    ~FATTable() override;

    // Some sector could be read and the chain statistics over the whole table
    // pass (bad-cluster marks and chains that merge are no defects). Other
    // kinds: false. Judged once.
    bool isValid();
    // The entry of a cluster as stored; 0 when it lies outside the table,
    // `unknownEntry` when no copy could give its sector.
    uint64_t getEntry(uint32_t cluster);
    // After isValid: some sector of the table could be read.
    bool wasRead() const { return m_anyKnown; }
    // After isValid: every entry of the volume's clusters read holds the
    // all-ones end mark (a copy erased to 0xFF); such a copy holds no file
    // system. Judged on every entry of the copy that could be read, whatever
    // bound the chain statistics stop at.
    bool isErased() const { return m_erased; }
    // After isValid: every entry of the volume's clusters read is free (a
    // blank copy, or a volume without a file).
    bool isBlank() const { return m_blank; }
    // Whether the entry of `cluster` as given lies in a run of 0xFF bytes a
    // sector long or more (in a FAT32 window of entries, or the FAT12 or FAT16
    // table): such an all-ones mark is likely erased flash, no evidence that
    // the cluster is taken.
    bool isErasedEntry(uint32_t cluster);
    // The volume's clusters whose entry is neither free nor unknown (each
    // entry of the copy read once).
    uint64_t countInUse();
    // Table sectors asked for so far that no copy could give (FAT12 and FAT16:
    // all of them, read at construction).
    uint64_t getSectorsUnread() const { return m_copies ? m_copies->getSectorsUnread() : 0; }
    // Walks the chain from `firstCluster`; always true. `clusters` receives the
    // clusters in chain order, `status` how the walk ended, `comparison` how
    // the count compares with ceil(fileSize / cluster bytes).
    // A walk that reaches `maxClusters` clusters stops there with status 4
    // (not followed).
    bool followChain(uint32_t firstCluster, uint64_t fileSize, std::vector<uint32_t>& clusters, int32_t& status,
                     int32_t& comparison, uint64_t maxClusters = UINT64_MAX);

    // The copy's first sector and its length in sectors (held to what 12- or
    // 16-bit links address; FAT32: to what the volume's clusters can use).
    uint32_t getCopyIndex() const { return m_copyIndex; }
    uint64_t getCopyStart() const { return m_copyStart; }
    uint64_t getCopySectors() const { return m_copySectors; }

private:
    bool inEndRange(uint64_t value) const { return value >= m_endFirst && value <= m_endLast; }
    void decodeFAT1X(uint32_t bits);
    void loadFAT32Window(uint64_t base);

    const FileSystemInfo* m_fileSystem;
    uint32_t m_copyIndex;
    uint32_t m_endFirst = 0;
    uint32_t m_endLast = 0;
    uint64_t m_copyStart = 0;
    uint64_t m_copySectors = 0;
    std::unique_ptr<FATCopies> m_copies;
    std::vector<uint64_t> m_entries;
    std::vector<bool> m_entryErased;  // beside m_entries
    uint64_t m_windowBase = 0;
    bool m_checked = false;
    bool m_valid = false;
    bool m_anyKnown = false;
    bool m_erased = false;
    bool m_blank = false;
};

}  // namespace FileSystems
