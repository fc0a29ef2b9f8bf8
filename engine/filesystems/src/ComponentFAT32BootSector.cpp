/*
 * Reads the FAT32 fields of a main or backup boot sector, whose FAT size is a 32-bit value, and
 * derives the cluster count from the start of the data area.
 */
#include "filesystems/ComponentFAT32BootSector.h"

#include "OnDiskLayout.h"

namespace FileSystems {

// Bit 7 of the extended flags turns mirroring off and leaves the active FAT's number in the low
// four bits: 0x81 gives 1, 0x01 gives -1.
ComponentFAT32BootSector::ComponentFAT32BootSector(uint64_t sector, const uint8_t* data, bool backup)
    : ComponentFATBootSector(sector, backup ? ctFAT32BackupBootSector : ctFAT32BootSector, data,
                             le32(data + BootSector::fatSectors32)),
      m_rootCluster(le32(data + BootSector::rootCluster)),
      m_backupBootSector(le16(data + BootSector::backupBootSector)),
      m_fsInfoSector(le16(data + BootSector::fsInfoSector)),
      m_activeFAT(le16(data + BootSector::extendedFlags) & 0x80 ? int32_t(le16(data + BootSector::extendedFlags) & 0x0F)
                                                               : -1) {
    computeClusterCount(getDataOffset());
}

void ComponentFAT32BootSector::dump(std::ostream& out) const {
    out << "FAT32BS ";
    dumpRange(out);
    out << ": FAT " << getFATOffset() << " Data " << getDataOffset() << " ClusterSize " << getClusterSize()
        << " ClusterCount " << getClusterCount() << " RootCluster " << m_rootCluster;
}

}  // namespace FileSystems
