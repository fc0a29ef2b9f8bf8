/*
 * Reads the FAT12 and FAT16 fields of a boot sector on top of the shared base, then derives the
 * cluster count from where the data area begins.
 */
#include "filesystems/ComponentFAT1XBootSector.h"

#include "OnDiskLayout.h"

namespace FileSystems {

// 512 root entries of 32 bytes at 512 bytes per sector give 32 sectors; a zero sector size gives 0
// instead of a division by zero.
ComponentFAT1XBootSector::ComponentFAT1XBootSector(uint64_t sector, int32_t type, const uint8_t* data)
    : ComponentFATBootSector(sector, type, data, le16(data + BootSector::fatSectors16)),
      m_rootDirectorySectors(getBytesPerSector()
                                 ? uint32_t(le16(data + BootSector::rootEntryCount)) * 32 / getBytesPerSector()
                                 : 0) {
    computeClusterCount(getDataOffset());
}

void ComponentFAT1XBootSector::dump(std::ostream& out) const {
    out << (getType() == ctFAT12BootSector ? "FAT12BS " : "FAT16BS ");
    dumpRange(out);
    out << ": FAT " << getFATOffset() << " Root " << getRootOffset() << " Data " << getDataOffset()
        << " ClusterSize " << getClusterSize() << " ClusterCount " << getClusterCount();
}

}  // namespace FileSystems
