/*
 * Prints a master boot record's partitions, numbered by their place in the list, each with a
 * half-open sector range, its type and whether it is active.
 */
#include "filesystems/ComponentMasterBootRecord.h"

namespace FileSystems {

void ComponentMasterBootRecord::dump(std::ostream& out) const {
    out << "MBR ";
    dumpRange(out);
    out << ": ";
    for (size_t i = 0; i < m_partitions.size(); ++i) {
        const PartitionEntry& entry = m_partitions[i];
        if (i) out << ", ";
        out << "Part" << i << " at [" << entry.start << ',' << (entry.start + entry.count) << "> type "
            << entry.type << ' ' << (entry.active ? "active" : "inactive");
    }
}

}  // namespace FileSystems
