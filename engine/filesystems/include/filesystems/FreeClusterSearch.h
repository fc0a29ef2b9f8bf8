#pragma once
// The search of a volume's free clusters for directory clusters no folder
// reached: deleted folders no entry names any more (their slot reused by new
// files, or the tree above them gone) and the later clusters of deleted
// folders, which follow the data of the files they name.
//
// Bounds. Each cluster from 2 to the volume's end is offered at most once, in
// order, and only when the FAT marks it free and the caller does not claim it
// (read as a folder's already, or inside a file's data: the folders of a disk
// image stored on the card are that file's bytes, not the card's). What is
// kept from it stops at `entryBudget` entries, which follows the volume's
// clusters, and the search ends there. A survey before it reads the first
// sector of each free cluster once, in order. Time and memory follow the
// volume's size, as the reading of its FAT does.
//
// What it may claim. A cluster holds a later part of a folder only when each
// of its sectors up to the folder's end holds directory entries and one of
// them names a file or folder. Nothing found here is a live file: every entry
// read from a free cluster names a deleted or orphaned file, whatever its
// first byte says, and is read and checked as a deleted one.
//
// The FAT is not owned. One thread at a time.
#include <cstdint>
#include <functional>
#include <vector>

#include "filesystems/ComponentFATDirectory.h"

namespace FileSystems {

class DirectorySectorValidator;
class FATTable;

class FreeClusterSearch {
public:
    static constexpr uint32_t none = 0xFFFFFFFFu;

    // Entries kept at most on a volume of `clusters` clusters.
    static uint64_t entryBudget(uint64_t clusters);

    // `limit`: the first cluster past the volume; `claimed`: whether the caller
    // holds a cluster as a folder's or a file's data.
    FreeClusterSearch(FATTable& fat, uint64_t limit, std::function<bool(uint32_t)> claimed);

    // The next free cluster nobody claims after the last one offered; `none`
    // at the volume's end and once the entries kept spent the budget.
    uint32_t next();
    // What the first sector of a cluster holds, as the survey finds it.
    enum class FirstSector { other, blank, directory };
    // Reads the whole FAT once, then the first sector of every free cluster
    // through `look`, in ascending order, before the search, so that an entry
    // naming a free cluster as a file's first is judged without a read of its
    // own, and the search reads again only clusters whose first sector holds
    // directory content: two bits per cluster.
    void survey(const std::function<FirstSector(uint32_t)>& look);
    // Whether the survey found `cluster` free and its first sector holding
    // directory entries (a blank one tells nothing).
    bool holdsEntries(uint32_t cluster) const { return cluster < m_directory.size() && m_directory[cluster]; }
    // What the search asks of the volume's reader. Sectors are the volume's.
    struct Reader {
        // The first sector of a cluster, past the volume when `invalid`.
        std::function<uint64_t(uint32_t)> firstSector;
        // A sector's bytes; null when it cannot be read.
        std::function<const uint8_t*(uint64_t)> sector;
        // Reads the deleted folder that starts at a sector; the entries read.
        std::function<uint64_t(uint64_t)> folderStart;
        // Keeps the entries of a folder's later cluster that starts at a
        // sector as a directory; the entries read there and below it.
        std::function<uint64_t(uint64_t, const std::vector<RawDirectoryEntry>&)> laterCluster;
    };
    static constexpr uint64_t invalid = ~uint64_t(0);
    // Offers each cluster left to `reader`: a deleted folder's start is read
    // as such, a later cluster of a folder kept. `sectorsPerCluster` sectors
    // of the volume's `endSector` make a cluster. The directory clusters found.
    uint64_t run(const Reader& reader, uint32_t sectorsPerCluster, uint64_t endSector,
                 DirectorySectorValidator& validator);
    // Counts `entries` kept from what was found.
    void keep(uint64_t entries);
    // Whether the search ended at its budget rather than the volume's end.
    bool spent() const { return m_kept >= m_budget; }
    uint64_t getKept() const { return m_kept; }

    // The entries of a folder's later cluster of `sectors` sectors, read
    // through `read` (null for a sector that cannot be read), into `entries`;
    // false when the cluster is no such part (a sector is no directory
    // content, or no entry names a file or folder).
    static bool readLaterCluster(DirectorySectorValidator& validator, uint32_t sectors,
                                 const std::function<const uint8_t*(uint32_t)>& read,
                                 std::vector<RawDirectoryEntry>& entries);

private:
    bool isFree(uint32_t cluster);

    FATTable& m_fat;
    uint64_t m_limit;
    std::function<bool(uint32_t)> m_claimed;
    uint64_t m_cluster = 1;
    uint64_t m_budget;
    uint64_t m_kept = 0;
    std::vector<bool> m_free;  // surveyed: the FAT marks it free
    std::vector<bool> m_directory;  // surveyed: its first sector holds directory content
    bool m_surveyed = false;
};

}  // namespace FileSystems
