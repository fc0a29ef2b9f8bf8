/*
 * Holds the partition that an extended boot record describes, handed over through setPartition,
 * and prints it as a half-open sector range with its type number.
 */
#include "filesystems/ComponentExtendedBootRecord.h"

namespace FileSystems {

void ComponentExtendedBootRecord::setPartition(uint64_t start, uint64_t count, uint32_t type) {
    m_start = start;
    m_count = count;
    m_type = type;
    m_hasPartition = true;
}

void ComponentExtendedBootRecord::dump(std::ostream& out) const {
    out << "EBR ";
    dumpRange(out);
    out << ": PartitionSectors [" << m_start << ',' << (m_start + m_count) << "> PartitionType " << m_type;
}

}  // namespace FileSystems
