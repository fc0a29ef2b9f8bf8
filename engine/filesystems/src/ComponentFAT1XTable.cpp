/*
 * Gathers the copies of a FAT12 or FAT16 table and keeps the component's sector count covering all
 * of them together.
 */
#include "filesystems/ComponentFAT1XTable.h"

namespace FileSystems {

void ComponentFAT1XTable::addCopy(std::vector<uint16_t> entries) {
    m_copies.push_back(std::move(entries));
    setSectorCount(getSectorsPerCopy() * m_copies.size());
}

uint64_t ComponentFAT1XTable::getSectorsPerCopy() const {
    if (m_copies.empty()) return 0;
    const uint64_t entries = m_copies.front().size();
    // FAT12 packs two entries into three bytes: 3072 entries take 4608 bytes, which is 9 sectors
    // of 512.
    const uint64_t bytes = getType() == ctFAT12Table ? entries * 12 / 8 : entries * 2;
    return (bytes + 511) / 512;
}

void ComponentFAT1XTable::dump(std::ostream& out) const {
    out << (getType() == ctFAT12Table ? "FAT12Table " : "FAT16Table ");
    dumpRange(out);
    out << ": FATCount " << m_copies.size() << " FATSectors "
        << (m_copies.empty() ? 0 : getSectorCount() / m_copies.size());
}

}  // namespace FileSystems
