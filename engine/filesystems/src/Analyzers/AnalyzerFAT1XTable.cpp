#include "filesystems/Analyzers/AnalyzerFAT1XTable.h"

#include <algorithm>

#include "../OnDiskLayout.h"
#include "filesystems/ComponentFAT1XTable.h"
#include "filesystems/DirectorySectorValidator.h"
#include "filesystems/FATEntries.h"

namespace FileSystems {

bool AnalyzerFAT1XTable::isFirstSector(const uint8_t* data, bool fat12) const {
    return fat12 ? isFAT12FirstSector(data) : isFAT16FirstSector(data);
}

bool AnalyzerFAT1XTable::readCopy(Utils::DataView& view, uint64_t sector, uint64_t limit,
                                  std::vector<uint16_t>& entries, bool fat12, ChainCounts* counts) const {
    ChainCounts unused;
    ChainCounts& judged = counts ? *counts : unused;
    if (fat12) {
        if (!readFAT12Entries(view, sector, limit, entries)) return false;
        judged = countFAT12Chains(entries);
        return judged.plausible();
    }
    // An unreadable FAT16 sector is a failure too: an empty copy would make a
    // table of no sectors.
    if (!readFAT16Entries(view, sector, limit, entries) || entries.empty()) return false;
    judged = countFAT16Chains(entries);
    return judged.plausible();
}

uint64_t AnalyzerFAT1XTable::sectorsFor(size_t entries) const {
    const uint64_t bytes = m_fat12 ? uint64_t(entries) * 12 / 8 : uint64_t(entries) * 2;
    return (bytes + 511) / 512;
}

std::unique_ptr<Component> AnalyzerFAT1XTable::analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) {
    if (!data || !isFirstSector(data, m_fat12)) return nullptr;
    // A copy ends where directory entries begin: the last copy is followed by
    // the fixed root, whose entries and zeros would pass for links (when the
    // copy before it could not be read, nothing else ends it).
    const uint64_t most = std::max(fat12MaxSectors, fat16MaxSectors);
    uint64_t limit = most;
    DirectorySectorValidator validator;
    for (uint64_t next = sector + 1; next < sector + most; ++next) {
        const uint8_t* following = readSector(view, next);
        if (following && validator.validate(following) >= dsRootStart) {
            limit = next - sector;
            break;
        }
    }
    std::vector<uint16_t> entries;
    ChainCounts counts;
    if (!readCopy(view, sector, std::min<uint64_t>(limit, m_fat12 ? fat12MaxSectors : fat16MaxSectors), entries,
                  m_fat12, &counts))
        return nullptr;
    if (isFirstSector(data, !m_fat12)) {
        // Bytes that read as both kinds are the kind whose chains break less
        // (on a tie, both stand: the volume's layout decides).
        std::vector<uint16_t> other;
        ChainCounts otherCounts;
        if (readCopy(view, sector, std::min<uint64_t>(limit, m_fat12 ? fat16MaxSectors : fat12MaxSectors), other,
                     !m_fat12, &otherCounts) &&
            otherCounts.defects < counts.defects)
            return nullptr;
    }
    const uint64_t perCopy = sectorsFor(entries.size());
    if (perCopy == 0) return nullptr;

    // A copy may be longer than its entries read: a formatter sizes it for
    // more clusters than the format allows, and its free tail reads as zeros.
    // The next copy, or the fixed root after the last, then starts past those
    // zeros, and each copy spans that far: formatters size a FAT12 copy of
    // 64 KiB clusters at up to 128 sectors whatever its entries.
    uint64_t span = perCopy;
    for (uint64_t next = sector + perCopy; next < sector + 4 * perCopy + 256; ++next) {
        const uint8_t* nextData = readSector(view, next);
        if (!nextData) break;
        if (std::any_of(nextData, nextData + 512, [](uint8_t b) { return b != 0; })) {
            DirectorySectorValidator validator;
            if (next != sector + perCopy &&
                (isFirstSector(nextData, m_fat12) || validator.validate(nextData) >= dsRootStart))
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
        if (!copyData || !isFirstSector(copyData, m_fat12)) break;
        std::vector<uint16_t> copy;
        if (!readCopy(view, copySector, span, copy, m_fat12)) break;
        if (span == perCopy ? sectorsFor(copy.size()) != perCopy : sectorsFor(copy.size()) > span) break;
        if (span != perCopy) copy.resize(spanEntries, 0);
        table->addCopy(std::move(copy));
    }
    return table;
}

}  // namespace FileSystems
