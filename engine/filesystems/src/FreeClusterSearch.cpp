#include "filesystems/FreeClusterSearch.h"

#include "OnDiskLayout.h"
#include "filesystems/DirectorySectorValidator.h"
#include "filesystems/FATTable.h"

namespace FileSystems {

uint64_t FreeClusterSearch::entryBudget(uint64_t clusters) {
    // A folder's worth (the format's limit) on any volume, and one entry for
    // every eight clusters beyond: a 4 GiB card of 4 KiB clusters keeps about
    // 200,000, some 60 MB of nodes.
    return 65536 + clusters / 8;
}

FreeClusterSearch::FreeClusterSearch(FATTable& fat, uint64_t limit, std::function<bool(uint32_t)> claimed)
    : m_fat(fat), m_limit(limit), m_claimed(std::move(claimed)), m_budget(entryBudget(limit)) {}

uint32_t FreeClusterSearch::next() {
    while (!spent() && ++m_cluster < m_limit) {
        const uint32_t cluster = uint32_t(m_cluster);
        if (isFree(cluster) && !m_claimed(cluster)) return cluster;
    }
    return none;
}

bool FreeClusterSearch::isFree(uint32_t cluster) {
    // A cluster whose link no copy gives is not known to be free.
    return m_surveyed ? m_free[cluster] : m_fat.getEntry(cluster) == 0;
}

void FreeClusterSearch::survey(const std::function<FirstSector(uint32_t)>& look) {
    // The FAT is read whole first: a FAT sector read between the data's
    // sectors would make the reader go back to the table (and read ahead of
    // it) once per window of entries, a second read of much of the volume.
    m_free.assign(m_limit, false);
    for (uint64_t c = 2; c < m_limit; ++c) m_free[c] = m_fat.getEntry(uint32_t(c)) == 0;
    m_directory.assign(m_limit, false);
    m_surveyed = true;
    for (uint64_t c = 2; c < m_limit; ++c) {
        if (!m_free[c]) continue;
        m_directory[c] = look(uint32_t(c)) == FirstSector::directory;
    }
}

uint64_t FreeClusterSearch::run(const Reader& reader, uint32_t sectorsPerCluster, uint64_t endSector,
                                DirectorySectorValidator& validator) {
    uint64_t found = 0;
    std::vector<RawDirectoryEntry> entries;
    for (uint32_t c = next(); c != none; c = next()) {
        // A cluster the survey found without directory content starts no
        // folder and is no folder's part: not read again.
        if (m_surveyed && !m_directory[c]) continue;
        const uint64_t first = reader.firstSector(c);
        if (first == invalid || first + sectorsPerCluster > endSector) break;
        const uint8_t* data = reader.sector(first);
        if (!data) continue;
        const int32_t kind = validator.validate(data);
        if (kind == dsSubdirStart) {
            keep(reader.folderStart(first));
            ++found;
        } else if (kind == dsContinuation &&
                   readLaterCluster(validator, sectorsPerCluster,
                                    [&](uint32_t i) { return i == 0 ? data : reader.sector(first + i); }, entries)) {
            keep(reader.laterCluster(first, entries));
            ++found;
        }
    }
    return found;
}

void FreeClusterSearch::keep(uint64_t entries) { m_kept += entries; }

bool FreeClusterSearch::readLaterCluster(DirectorySectorValidator& validator, uint32_t sectors,
                                         const std::function<const uint8_t*(uint32_t)>& read,
                                         std::vector<RawDirectoryEntry>& entries) {
    entries.clear();
    for (uint32_t i = 0; i < sectors; ++i) {
        const uint8_t* sector = read(i);
        const int32_t kind = sector ? validator.validate(sector) : dsInvalid;
        if (i != 0 && kind == dsEmpty) break;  // the folder's entries end here
        if (kind != dsContinuation) {
            entries.clear();
            return false;
        }
        entries.insert(entries.end(), validator.getEntries().begin(), validator.getEntries().end());
    }
    // No folder is made of odd bytes: one entry at least names something.
    for (const RawDirectoryEntry& entry : entries) {
        const uint8_t attributes = entry[DirEntry::attributes];
        if ((attributes & 0x3F) != DirEntry::attrLongName && (attributes & DirEntry::attrLabel) == 0 &&
            entry[0] != '.')
            return true;
    }
    entries.clear();
    return false;
}

}  // namespace FileSystems
