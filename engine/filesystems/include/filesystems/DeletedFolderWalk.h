#pragma once
// The clusters of a deleted folder, whose chain was freed: its first cluster,
// then the clusters that follow it, passing over those the FAT gives to other
// files (an erased entry gives none, see FATTable::isErasedEntry) and those holding the data of the files and folders it names (each
// taken as contiguous from its first cluster, as a deleted file's data is).
// A cluster offered that holds no entries of the folder is passed over too
// while no more of them came in a row than the largest file named so far
// takes: a writer may place a file's data before the folder cluster that
// names it. A cluster holding another deleted file's data, as the caller
// tells, counts as such a cluster and is never read as the folder's. The FAT
// is not owned. One thread at a time.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "filesystems/ComponentFATDirectory.h"

namespace FileSystems {

class FATTable;

class DeletedFolderWalk {
public:
    static constexpr uint32_t none = 0xFFFFFFFFu;

    // `limit`: the first cluster number past the volume; `maxPassedOver`: the
    // clusters passed over in a row before the walk gives up; `otherData`,
    // when given: whether a cluster holds another deleted file's data.
    DeletedFolderWalk(FATTable& fat, uint32_t firstCluster, uint64_t clusterBytes, uint64_t limit,
                      uint64_t maxPassedOver, std::function<bool(uint32_t)> otherData = {});

    // The entries of the cluster last offered, which the caller took.
    void take(const std::vector<RawDirectoryEntry>& entries);
    // The cluster last offered holds no entries of the folder; whether the
    // walk goes on past it.
    bool passOver();
    // The next cluster to read; `none` past the volume's end or when too many
    // were passed over. Clusters passed over are added to `passedOver`.
    uint32_t next(uint64_t& passedOver);

private:
    FATTable& m_fat;
    uint64_t m_clusterBytes;
    uint64_t m_limit;
    uint64_t m_maxPassedOver;
    std::function<bool(uint32_t)> m_otherData;
    uint64_t m_cluster;
    uint64_t m_largest = 1;  // clusters of the largest file named
    uint64_t m_missed = 0;   // clusters offered in a row that held no entries
    // Data the folder's entries name: first cluster -> first cluster past it.
    std::map<uint64_t, uint64_t> m_named;
};

}  // namespace FileSystems
