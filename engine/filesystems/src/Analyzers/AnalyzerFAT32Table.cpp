/*
 * Finds a FAT32 table from its first sector: one copy is measured by scanning forward to where the
 * next begins or the entries stop being valid, then copies are counted back to back at that length
 * for as long as their chains are plausible.
 */
#include "filesystems/Analyzers/AnalyzerFAT32Table.h"

#include "../OnDiskLayout.h"
#include "filesystems/ComponentFAT32Table.h"
#include "filesystems/FATEntries.h"

namespace FileSystems {

namespace {

bool allEntriesValid(const uint8_t* data) {
    for (uint32_t i = 0; i < 128; ++i)
        if (!isValidFAT32Entry(le32(data + 4 * i))) return false;
    return true;
}

}  // namespace

std::unique_ptr<Component> AnalyzerFAT32Table::analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) {
    if (!data || !isFAT32FirstSector(data)) return nullptr;

    // Only a start with the same media byte begins the next copy: inside a
    // table, two end-of-chain links can start a sector too.
    const uint8_t media = data[0];
    uint64_t stop = sector + 1;
    for (; stop <= sector + maxLengthScan; ++stop) {
        const uint8_t* next = readSector(view, stop);
        if (!next || (next[0] == media && isFAT32FirstSector(next)) || !allEntriesValid(next)) break;
    }
    // The sector that ended the scan is not counted: a second copy beginning at sector + 1000
    // gives length 1000, and a third is looked for at sector + 2000.
    const uint64_t length = stop - sector;
    if (length < minSectors) return nullptr;

    uint32_t copies = 0;
    for (; copies < maxCopies; ++copies) {
        const uint64_t copySector = sector + length * copies;
        const uint8_t* copyData = readSector(view, copySector);
        if (!copyData || !isFAT32FirstSector(copyData)) break;
        if (!countFAT32Chains(m_window, view, copySector, length).plausible()) break;
    }
    return std::make_unique<ComponentFAT32Table>(sector, uint32_t(length), copies);
}

}  // namespace FileSystems
