#pragma once
// A candidate volume of the layout reconstruction: where its cluster 2 lies,
// its cluster size, the range its end may lie in, and the structures found
// for it. Lives only while the passes run; the components are not owned.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "filesystems/ComponentFATBootSector.h"
#include "filesystems/ComponentFATDirectory.h"
#include "filesystems/FileSystemType.h"

namespace FileSystems {

struct PotentialLayout {
    FileSystemType type = fstUnknown;
    uint64_t DataStart = 0;
    uint32_t ClusterSize = 0;
    uint64_t MaxEOF = 0;
    uint64_t MinEOF = 0;
    std::vector<const ComponentFATDirectory*> directories;
    const Component* fatTable = nullptr;
    const ComponentFATBootSector* bootSector = nullptr;
    float score = 0.0f;

    // The highest cluster number whose sectors lie before MaxEOF.
    uint64_t highestCluster() const;
    // "FS type DataStart n ClusterSize n FATTable present|missing BootSector
    // present|missing Directories n MinEOF n MaxEOF n"
    void dump(std::ostream& out) const;
    std::string toString() const;
    // "Added " + dump, a debug log line.
    void logAdded() const;
};

}  // namespace FileSystems
