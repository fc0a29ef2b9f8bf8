#pragma once
// A FAT32 allocation table (type 10): FATCount copies of FATSectors sectors
// each, back to back. The entries are not kept.
#include <cstdint>

#include "filesystems/Component.h"

namespace FileSystems {

class ComponentFAT32Table final : public Component {
public:
    ComponentFAT32Table(uint64_t sector, uint32_t fatSectors, uint32_t fatCount)
        : Component(sector, ctFAT32Table, uint64_t(fatSectors) * fatCount),
          m_fatSectors(fatSectors),
          m_fatCount(fatCount) {}

    bool occupiesExtent() const override { return false; }
    uint32_t getFATSectors() const { return m_fatSectors; }
    uint32_t getFATCount() const { return m_fatCount; }

    // "FAT32Table " + range + ": FATCount n FATSectors n"
    void dump(std::ostream& out) const override;

private:
    uint32_t m_fatSectors;
    uint32_t m_fatCount;
};

}  // namespace FileSystems
