#include "filesystems/DirectorySectorValidator.h"

#include <algorithm>

#include "OnDiskLayout.h"

namespace FileSystems {

int32_t DirectorySectorValidator::validate(const uint8_t* sector) {
    m_entries.clear();
    m_counts.fill(0);
    m_labelIndex = m_dotIndex = m_dotDotIndex = -1;
    m_dotNamesCluster0 = false;
    m_highCluster = m_highClusterSize = 0;
    m_damagedLongNames = 0;

    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t* entry = sector + i * DirEntry::size;
        const EntryClass entryClass = classifyEntry(entry, m_latestYear);
        const int32_t kind = entryClass.kind;
        if (kind == ecInvalid) {
            // An odd long-name part is judged on its own: it is kept for the
            // name collector to drop, and the sector stands on its other
            // entries.
            if (!isDamagedLongNamePart(entry)) return dsInvalid;
            ++m_damagedLongNames;
            RawDirectoryEntry raw;
            std::copy(entry, entry + DirEntry::size, raw.begin());
            m_entries.push_back(raw);
            continue;
        }
        if (kind == ecLabel || kind == ecDot || kind == ecDotDot) {
            // One of each per sector at most.
            int32_t& index = kind == ecLabel ? m_labelIndex : kind == ecDot ? m_dotIndex : m_dotDotIndex;
            if (index >= 0) return dsInvalid;
            index = int32_t(m_entries.size());
            if (kind == ecDot) m_dotNamesCluster0 = entryClass.dotNamesCluster0;
        }
        if (kind >= ecDot && entryClass.firstCluster > m_highCluster) {
            m_highCluster = entryClass.firstCluster;
            m_highClusterSize = kind == ecFile ? le32(entry + DirEntry::fileSize) : 0;
        }
        ++m_counts[size_t(kind)];
        if (kind != ecEmpty) {
            RawDirectoryEntry raw;
            std::copy(entry, entry + DirEntry::size, raw.begin());
            m_entries.push_back(raw);
        }
    }
    if (m_counts[ecEmpty] == 16) return dsEmpty;
    // Odd long-name parts alone, or beside other parts only, do not show a
    // directory: a short entry must vouch for the sector.
    if (m_damagedLongNames > 0 && m_counts[ecEmpty] + m_counts[ecLongName] + m_damagedLongNames == 16)
        return dsInvalid;
    if (m_dotIndex >= 0 && m_dotDotIndex >= 0)
        return m_dotNamesCluster0 || m_labelIndex >= 0 ? dsRootStart : dsSubdirStart;
    return m_labelIndex >= 0 ? dsRootStart : dsContinuation;
}

}  // namespace FileSystems
