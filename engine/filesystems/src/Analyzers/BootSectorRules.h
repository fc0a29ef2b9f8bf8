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

// A layout that can exist: one to four FATs of non-zero length, a FAT12/FAT16
// root of a whole number of sectors, at least one cluster after the system
// area, a FAT that holds a link for every cluster and, for FAT32, a root
// cluster inside the volume. `bitsPerEntry` is 12, 16 or 32.
inline bool geometryValid(const uint8_t* data, uint32_t bitsPerEntry) {
    const uint64_t bytesPerSector = le16(data + BootSector::bytesPerSector);
    const uint64_t sectorsPerCluster = data[BootSector::sectorsPerCluster];
    const uint64_t reserved = le16(data + BootSector::reservedSectors);
    const uint64_t fatCount = data[BootSector::fatCount];
    const uint64_t total16 = le16(data + BootSector::totalSectors16);
    const uint64_t total = total16 ? total16 : le32(data + BootSector::totalSectors32);
    const bool fat32 = bitsPerEntry == 32;
    const uint64_t fatSectors = fat32 ? le32(data + BootSector::fatSectors32) : le16(data + BootSector::fatSectors16);
    if (fatCount < 1 || fatCount > 4 || fatSectors == 0 || bytesPerSector == 0 || sectorsPerCluster == 0)
        return false;
    uint64_t rootSectors = 0;
    if (!fat32) {
        const uint64_t rootBytes = uint64_t(le16(data + BootSector::rootEntryCount)) * 32;
        if (rootBytes == 0 || rootBytes % bytesPerSector != 0) return false;
        rootSectors = rootBytes / bytesPerSector;
    }
    const uint64_t system = reserved + fatCount * fatSectors + rootSectors;
    if (total <= system) return false;
    const uint64_t clusters = (total - system) / sectorsPerCluster;
    if (clusters == 0 || fatSectors * bytesPerSector * 8 / bitsPerEntry < clusters + 2) return false;
    if (fat32) {
        const uint64_t root = le32(data + BootSector::rootCluster);
        if (root < 2 || root > clusters + 1) return false;
    }
    return true;
}

}  // namespace FileSystems
