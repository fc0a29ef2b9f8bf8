#pragma once
// The value ranges a FAT boot sector must respect, shared by the boot-sector
// analyzers.
#include <cstdint>
#include <cstring>

#include "../OnDiskLayout.h"

namespace FileSystems {

inline bool hasBootSignature(const uint8_t* data) {
    return data[BootSector::signature] == 0x55 && data[BootSector::signature + 1] == 0xAA;
}

// Bytes per sector 512..4096 (a power of two), sectors per cluster a power of
// two up to 128, a cluster of at most `maxClusterBytes`, reserved sectors
// within 1..maxReserved.
inline bool bootParametersValid(const uint8_t* data, uint32_t maxClusterBytes, uint32_t maxReserved) {
    const uint32_t bytesPerSector = le16(data + BootSector::bytesPerSector);
    const uint32_t sectorsPerCluster = data[BootSector::sectorsPerCluster];
    const uint32_t reserved = le16(data + BootSector::reservedSectors);
    const bool sectorOk = bytesPerSector == 512 || bytesPerSector == 1024 || bytesPerSector == 2048 ||
                          bytesPerSector == 4096;
    const bool clusterOk = sectorsPerCluster != 0 && (sectorsPerCluster & (sectorsPerCluster - 1)) == 0 &&
                           sectorsPerCluster <= 128;
    return sectorOk && clusterOk && bytesPerSector * sectorsPerCluster <= maxClusterBytes && reserved >= 1 &&
           reserved <= maxReserved;
}

}  // namespace FileSystems
