#pragma once
// A structure found on a medium by a structure analyzer: where it lies, what
// kind it is, and the components found through it (a master boot record's
// extended boot records, a FAT32 boot sector's backup copy), which it owns.
// Sector numbers count 512-byte units from the start of the analyzed view.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace FileSystems {

// Component type numbers (5, 6 and 7 are not used).
inline constexpr int32_t ctFAT12BootSector = 1;
inline constexpr int32_t ctFAT16BootSector = 2;
inline constexpr int32_t ctFAT32BootSector = 3;
inline constexpr int32_t ctFAT32BackupBootSector = 4;
inline constexpr int32_t ctFAT12Table = 8;
inline constexpr int32_t ctFAT16Table = 9;
inline constexpr int32_t ctFAT32Table = 10;
inline constexpr int32_t ctFATDirectory = 11;
inline constexpr int32_t ctMasterBootRecord = 12;
inline constexpr int32_t ctExtendedBootRecord = 13;

class Component {
public:
    Component(uint64_t sector, int32_t type, uint64_t sectorCount)
        : m_sector(sector), m_sectorCount(sectorCount), m_type(type) {}
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    // True when the component's sectors belong to it alone (FAT tables: false).
    virtual bool occupiesExtent() const { return true; }
    // One line describing the component.
    virtual void dump(std::ostream& out) const = 0;
    std::string toString() const;

    uint64_t getSector() const { return m_sector; }
    uint64_t getSectorCount() const { return m_sectorCount; }
    int32_t getType() const { return m_type; }

    const std::vector<std::unique_ptr<Component>>& getChildren() const { return m_children; }
    void addChild(std::unique_ptr<Component> child) { m_children.push_back(std::move(child)); }
    // Hands the children over, first child first, leaving none.
    std::vector<std::unique_ptr<Component>> takeChildren() { return std::move(m_children); }

protected:
    void setSectorCount(uint64_t count) { m_sectorCount = count; }
    // "[sector,sector + count>"
    void dumpRange(std::ostream& out) const;

private:
    uint64_t m_sector;
    uint64_t m_sectorCount;
    int32_t m_type;
    std::vector<std::unique_ptr<Component>> m_children;
};

}  // namespace FileSystems
