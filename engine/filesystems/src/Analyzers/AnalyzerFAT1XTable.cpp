#include "filesystems/Analyzers/AnalyzerFAT1XTable.h"

#include <algorithm>

#include "../OnDiskLayout.h"
#include "filesystems/ComponentFAT1XTable.h"
#include "filesystems/DirectorySectorValidator.h"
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

    // A copy may be longer than its entries read: a formatter sizes it for
    // more clusters than the format allows, and its free tail reads as zeros.
    // The next copy, or the fixed root after the last, then starts past those
    // zeros, and each copy spans that far.
    uint64_t span = perCopy;
    for (uint64_t next = sector + perCopy; next < sector + 4 * perCopy + 64; ++next) {
        const uint8_t* nextData = readSector(view, next);
        if (!nextData) break;
        if (std::any_of(nextData, nextData + 512, [](uint8_t b) { return b != 0; })) {
            DirectorySectorValidator validator;
            if (next != sector + perCopy && (isFirstSector(nextData) || validator.validate(nextData) >= dsRootStart))
                span = next - sector;
            break;
        }
    }
    const size_t spanEntries = m_fat12 ? size_t(span * 4096 / 12) : size_t(span * 256);

    std::unique_ptr<ComponentFAT1XTable> table;
    if (m_fat12)
        table = std::make_unique<ComponentFAT12Table>(sector);
    else
        table = std::make_unique<ComponentFAT16Table>(sector);
    if (span != perCopy) entries.resize(spanEntries, 0);
    table->addCopy(std::move(entries));

    // Further copies follow back to back, each spanning as far as the first.
    for (uint64_t k = 1; k < maxCopies; ++k) {
        const uint64_t copySector = sector + span * k;
        const uint8_t* copyData = readSector(view, copySector);
        if (!copyData || !isFirstSector(copyData)) break;
        std::vector<uint16_t> copy;
        if (!readCopy(view, copySector, span, copy)) break;
        if (span == perCopy ? sectorsFor(copy.size()) != perCopy : sectorsFor(copy.size()) > span) break;
        if (span != perCopy) copy.resize(spanEntries, 0);
        table->addCopy(std::move(copy));
    }
    return table;
}

}  // namespace FileSystems
