#pragma once
// FAT12 (type 1) and FAT16 (type 2) boot sectors, with their fixed root
// directory.
#include <cstdint>

#include "filesystems/ComponentFATBootSector.h"

namespace FileSystems {

class ComponentFAT1XBootSector : public ComponentFATBootSector {
public:
    // Root entry count x 32 / bytes per sector, a partial last sector dropped.
    uint32_t getRootDirectorySectors() const { return m_rootDirectorySectors; }
    // Offsets from the boot sector in its own units.
    uint64_t getRootOffset() const { return getFATOffset() + uint64_t(getFatCount()) * getFatSectors(); }
    uint64_t getDataOffset() const override { return getRootOffset() + m_rootDirectorySectors; }
    uint64_t getRootSectors512() const { return toSectors512(getRootOffset()); }

    // "FAT12BS " or "FAT16BS " + range + ": FAT .. Root .. Data .. ClusterSize .. ClusterCount .."
    void dump(std::ostream& out) const override;

protected:
    ComponentFAT1XBootSector(uint64_t sector, int32_t type, const uint8_t* data);

private:
    uint32_t m_rootDirectorySectors;
};

class ComponentFAT12BootSector final : public ComponentFAT1XBootSector {
public:
    ComponentFAT12BootSector(uint64_t sector, const uint8_t* data)
        : ComponentFAT1XBootSector(sector, ctFAT12BootSector, data) {}
};

class ComponentFAT16BootSector final : public ComponentFAT1XBootSector {
public:
    ComponentFAT16BootSector(uint64_t sector, const uint8_t* data)
        : ComponentFAT1XBootSector(sector, ctFAT16BootSector, data) {}
};

}  // namespace FileSystems
