/*
 * Works out the last cluster number of a candidate volume and writes the candidate as one line of
 * text for the debug log.
 */
#include "PotentialLayout.h"

#include <sstream>

#include "DebugLog.h"
#include "framework/Log.h"

namespace FileSystems {

uint64_t PotentialLayout::highestCluster() const {
    const uint64_t sectorsPerCluster = ClusterSize / 512;
    // Clusters count from 2, so 1 means that none fits. With DataStart 100, MaxEOF 180 and
    // 4096-byte clusters, 80 / 8 + 1 gives cluster 11.
    if (sectorsPerCluster == 0 || MaxEOF <= DataStart) return 1;
    return (MaxEOF - DataStart) / sectorsPerCluster + 1;
}

void PotentialLayout::dump(std::ostream& out) const {
    out << "FS " << getFileSystemTypeName(type) << " DataStart " << DataStart << " ClusterSize " << ClusterSize
        << " FATTable " << (fatTable ? "present" : "missing") << " BootSector "
        << (bootSector ? "present" : "missing") << " Directories " << directories.size() << " MinEOF " << MinEOF
        << " MaxEOF " << MaxEOF;
}

std::string PotentialLayout::toString() const {
    std::ostringstream out;
    dump(out);
    return out.str();
}

void PotentialLayout::logAdded() const {
    if (debugLogOn()) KX_LOG(Log::llDebug) << "Added " << toString();
}

}  // namespace FileSystems
