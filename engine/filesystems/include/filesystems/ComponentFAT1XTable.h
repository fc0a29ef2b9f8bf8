#pragma once
// A FAT12 (type 8) or FAT16 (type 9) allocation table found on a medium: the
// decoded entries of each copy, the copies lying back to back. The length
// covers every copy, each as long as the first copy's entries need.
#include <cstdint>
#include <vector>

#include "filesystems/Component.h"

namespace FileSystems {

class ComponentFAT1XTable : public Component {
public:
    bool occupiesExtent() const override { return false; }

    // Takes over one copy's entries, appends the copy and recomputes the length.
    void addCopy(std::vector<uint16_t> entries);
    size_t getCopyCount() const { return m_copies.size(); }
    const std::vector<uint16_t>& getCopy(size_t index) const { return m_copies.at(index); }
    // Sectors of one copy, from the first copy's entry count (0 without a copy).
    uint64_t getSectorsPerCopy() const;

    // "FAT12Table " or "FAT16Table " + range + ": FATCount n FATSectors n"
    void dump(std::ostream& out) const override;

protected:
    ComponentFAT1XTable(uint64_t sector, int32_t type) : Component(sector, type, 0) {}

private:
    std::vector<std::vector<uint16_t>> m_copies;
};

class ComponentFAT12Table final : public ComponentFAT1XTable {
public:
    explicit ComponentFAT12Table(uint64_t sector) : ComponentFAT1XTable(sector, ctFAT12Table) {}
};

class ComponentFAT16Table final : public ComponentFAT1XTable {
public:
    explicit ComponentFAT16Table(uint64_t sector) : ComponentFAT1XTable(sector, ctFAT16Table) {}
};

}  // namespace FileSystems
