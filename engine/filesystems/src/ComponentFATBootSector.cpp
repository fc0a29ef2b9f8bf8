#include "filesystems/ComponentFATBootSector.h"

#include "OnDiskLayout.h"

namespace FileSystems {

ComponentFATBootSector::ComponentFATBootSector(uint64_t sector, int32_t type, const uint8_t* data,
                                               uint32_t fatSectors)
    : Component(sector, type, 1),
      m_bytesPerSector(le16(data + BootSector::bytesPerSector)),
      m_totalSectors(le16(data + BootSector::totalSectors16) ? le16(data + BootSector::totalSectors16)
                                                             : le32(data + BootSector::totalSectors32)),
      m_fatCount(data[BootSector::fatCount]),
      m_fatSectors(fatSectors),
      m_sectorsPerCluster(data[BootSector::sectorsPerCluster]),
      m_reservedSectors(le16(data + BootSector::reservedSectors)),
      m_clusterSize(m_sectorsPerCluster * m_bytesPerSector) {}

void ComponentFATBootSector::computeClusterCount(uint64_t metadataSectors) {
    // A boot sector whose FATs and root run past its own total would wrap the
    // count into billions of clusters; such a volume has none.
    if (m_sectorsPerCluster == 0 || metadataSectors > m_totalSectors) {
        m_clusterCount = 0;
        return;
    }
    m_clusterCount = uint32_t((m_totalSectors - metadataSectors) / m_sectorsPerCluster);
}

}  // namespace FileSystems
