/*
 * Copies a directory's entries sector by sector, putting a zeroed entry in place of each one it
 * refuses; m_index and m_labelSeen carry over between calls, so sectors must come in directory
 * order.
 */
#include "filesystems/KnownDirectoryReader.h"

#include <algorithm>

#include "OnDiskLayout.h"
#include "filesystems/DirectoryEntry.h"

namespace FileSystems {

void KnownDirectoryReader::read(const uint8_t* sector, std::vector<RawDirectoryEntry>& entries) {
    for (uint32_t i = 0; i < 16; ++i, ++m_index) {
        const uint8_t* entry = sector + i * DirEntry::size;
        const EntryClass entryClass = classifyKnownEntry(entry, m_latestYear);
        bool keep = entryClass.kind != ecInvalid;
        // Nothing is appended here, yet the loop still advances m_index.
        if (entryClass.kind == ecEmpty) continue;
        if (entryClass.kind == ecLabel) {
            keep = m_root && !m_labelSeen;
            m_labelSeen = true;
        } else if (entryClass.kind == ecDot) {
            // A "." is kept only as entry 0 of a non-root directory, and must name m_cluster.
            keep = !m_root && m_index == 0 && entryClass.firstCluster == m_cluster;
            m_foundDot = m_foundDot || keep;
        } else if (entryClass.kind == ecDotDot) {
            keep = !m_root && m_index == 1;
        }
        RawDirectoryEntry raw{};
        if (keep)
            std::copy(entry, entry + DirEntry::size, raw.begin());
        else
            ++m_passedOver;
        entries.push_back(raw);
    }
}

}  // namespace FileSystems
