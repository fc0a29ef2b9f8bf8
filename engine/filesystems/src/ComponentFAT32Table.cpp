/*
 * Prints a FAT32 table's sector range with its FAT count and FAT size.
 */
#include "filesystems/ComponentFAT32Table.h"

namespace FileSystems {

void ComponentFAT32Table::dump(std::ostream& out) const {
    out << "FAT32Table ";
    dumpRange(out);
    out << ": FATCount " << m_fatCount << " FATSectors " << m_fatSectors;
}

}  // namespace FileSystems
