#pragma once
// An extended boot record (type 13) at its own sector, with the one logical
// partition it describes (start relative to the master boot record's sector).
#include <cstdint>

#include "filesystems/Component.h"

namespace FileSystems {

class ComponentExtendedBootRecord final : public Component {
public:
    explicit ComponentExtendedBootRecord(uint64_t sector) : Component(sector, ctExtendedBootRecord, 1) {}

    void setPartition(uint64_t start, uint64_t count, uint32_t type);
    bool hasPartition() const { return m_hasPartition; }
    uint64_t getPartitionStart() const { return m_start; }
    uint64_t getPartitionCount() const { return m_count; }
    uint32_t getPartitionType() const { return m_type; }

    // "EBR " + range + ": PartitionSectors [s,e> PartitionType t"
    void dump(std::ostream& out) const override;

private:
    uint64_t m_start = 0;
    uint64_t m_count = 0;
    uint32_t m_type = 0;
    bool m_hasPartition = false;
};

}  // namespace FileSystems
