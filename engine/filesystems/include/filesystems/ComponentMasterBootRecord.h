#pragma once
// A master boot record (type 12): its accepted partition entries in table
// order; the extended boot records of its chain are its children.
#include <cstdint>
#include <vector>

#include "filesystems/Component.h"

namespace FileSystems {

struct PartitionEntry {
    uint64_t start = 0;  // relative to the master boot record's sector
    uint64_t count = 0;
    uint32_t type = 0;
    bool active = false;
};

class ComponentMasterBootRecord final : public Component {
public:
    explicit ComponentMasterBootRecord(uint64_t sector) : Component(sector, ctMasterBootRecord, 1) {}

    void addPartition(const PartitionEntry& entry) { m_partitions.push_back(entry); }
    const std::vector<PartitionEntry>& getPartitions() const { return m_partitions; }

    // "MBR " + range + ": Part0 at [s,e> type t active, Part1 ..."
    void dump(std::ostream& out) const override;

private:
    std::vector<PartitionEntry> m_partitions;
};

}  // namespace FileSystems
