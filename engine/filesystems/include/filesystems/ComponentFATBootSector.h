#pragma once
// What FAT12, FAT16 and FAT32 boot-sector components share: the BIOS parameter
// block fields every kind has, read from the boot sector's 512 bytes.
//
// Counts of sectors read from the boot sector are in its own sector size
// (bytesPerSector); the *Sectors512 helpers turn them into 512-byte sectors.
#include <cstdint>

#include "filesystems/Component.h"

namespace FileSystems {

class ComponentFATBootSector : public Component {
public:
    uint32_t getBytesPerSector() const { return m_bytesPerSector; }
    uint64_t getTotalSectors() const { return m_totalSectors; }
    uint32_t getFatCount() const { return m_fatCount; }
    uint32_t getFatSectors() const { return m_fatSectors; }
    uint32_t getSectorsPerCluster() const { return m_sectorsPerCluster; }
    uint32_t getReservedSectors() const { return m_reservedSectors; }
    uint32_t getClusterSize() const { return m_clusterSize; }
    uint32_t getClusterCount() const { return m_clusterCount; }

    // Offsets from the boot sector in its own units: first FAT, data area.
    uint64_t getFATOffset() const { return m_reservedSectors; }
    virtual uint64_t getDataOffset() const = 0;
    // The same in 512-byte sectors, and the volume's size in 512-byte sectors.
    uint64_t toSectors512(uint64_t ownSectors) const { return ownSectors * m_bytesPerSector / 512; }
    uint64_t getFATSectors512() const { return toSectors512(getFATOffset()); }
    uint64_t getDataSectors512() const { return toSectors512(getDataOffset()); }
    uint64_t getVolumeSectors512() const { return toSectors512(m_totalSectors); }

protected:
    // Reads the shared fields from the 512 bytes of the boot sector.
    ComponentFATBootSector(uint64_t sector, int32_t type, const uint8_t* data, uint32_t fatSectors);
    // (total - metadata) / sectors per cluster; 0 when the metadata alone
    // exceeds the volume or the cluster size is 0.
    void computeClusterCount(uint64_t metadataSectors);

private:
    uint32_t m_bytesPerSector;
    uint64_t m_totalSectors;
    uint32_t m_fatCount;
    uint32_t m_fatSectors;
    uint32_t m_sectorsPerCluster;
    uint32_t m_reservedSectors;
    uint32_t m_clusterSize;
    uint32_t m_clusterCount = 0;
};

}  // namespace FileSystems
