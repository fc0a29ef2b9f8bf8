#include "filesystems/Analyzers/AnalyzerFAT1XTable.h"

#include "../OnDiskLayout.h"
#include "filesystems/ComponentFAT1XTable.h"
#include "filesystems/FATEntries.h"

namespace FileSystems {

bool AnalyzerFAT1XTable::isFirstSector(const uint8_t* data) const {
    return m_fat12 ? isFAT12FirstSector(data) : isFAT16FirstSector(data);
}

bool AnalyzerFAT1XTable::readCopy(Utils::DataView& view, uint64_t sector, uint64_t limit,
                                  std::vector<uint16_t>& entries) const {
    if (m_fat12) return readFAT12Entries(view, sector, limit, entries) && countFAT12Chains(entries).plausible();
    // An unreadable FAT16 sector is a failure too: an empty copy would make a
    // table of no sectors.
    return readFAT16Entries(view, sector, limit, entries) && !entries.empty() &&
           countFAT16Chains(entries).plausible();
}

uint64_t AnalyzerFAT1XTable::sectorsFor(size_t entries) const {
    const uint64_t bytes = m_fat12 ? uint64_t(entries) * 12 / 8 : uint64_t(entries) * 2;
    return (bytes + 511) / 512;
}

std::unique_ptr<Component> AnalyzerFAT1XTable::analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) {
    if (!data || !isFirstSector(data)) return nullptr;
    std::vector<uint16_t> entries;
    if (!readCopy(view, sector, m_fat12 ? fat12MaxSectors : fat16MaxSectors, entries)) return nullptr;
    const uint64_t perCopy = sectorsFor(entries.size());
    if (perCopy == 0) return nullptr;

    std::unique_ptr<ComponentFAT1XTable> table;
    if (m_fat12)
        table = std::make_unique<ComponentFAT12Table>(sector);
    else
        table = std::make_unique<ComponentFAT16Table>(sector);
    table->addCopy(std::move(entries));

    // Further copies follow back to back, each as long as the first.
    for (uint64_t k = 1; k < maxCopies; ++k) {
        const uint64_t copySector = sector + perCopy * k;
        const uint8_t* copyData = readSector(view, copySector);
        if (!copyData || !isFirstSector(copyData)) break;
        std::vector<uint16_t> copy;
        if (!readCopy(view, copySector, perCopy, copy) || sectorsFor(copy.size()) != perCopy) break;
        table->addCopy(std::move(copy));
    }
    return table;
}

}  // namespace FileSystems
