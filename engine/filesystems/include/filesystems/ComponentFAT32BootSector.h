#pragma once
// A FAT32 boot sector (type 3), or its backup copy (type 4).
#include <cstdint>

#include "filesystems/ComponentFATBootSector.h"

namespace FileSystems {

class ComponentFAT32BootSector final : public ComponentFATBootSector {
public:
    // `backup` makes the component a backup copy (type 4).
    ComponentFAT32BootSector(uint64_t sector, const uint8_t* data, bool backup = false);

    uint32_t getRootCluster() const { return m_rootCluster; }
    // Relative to the boot sector, in its own units.
    uint32_t getBackupBootSector() const { return m_backupBootSector; }
    uint32_t getFsInfoSector() const { return m_fsInfoSector; }
    // With mirroring off, the only copy the system keeps (0-based); -1 while
    // every copy is kept alike.
    int32_t getActiveFAT() const { return m_activeFAT; }
    uint64_t getDataOffset() const override { return getFATOffset() + uint64_t(getFatCount()) * getFatSectors(); }

    // "FAT32BS " + range + ": FAT .. Data .. ClusterSize .. ClusterCount .. RootCluster .."
    void dump(std::ostream& out) const override;

private:
    uint32_t m_rootCluster;
    uint32_t m_backupBootSector;
    uint32_t m_fsInfoSector;
    int32_t m_activeFAT;
};

}  // namespace FileSystems
