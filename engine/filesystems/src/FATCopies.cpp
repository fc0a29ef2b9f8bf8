#include "filesystems/FATCopies.h"

#include "OnDiskLayout.h"

namespace FileSystems {

FATCopies::FATCopies(Utils::DataView& view, std::vector<uint64_t> copyStarts, uint64_t sectors)
    : m_view(view), m_copyStarts(std::move(copyStarts)), m_sectors(sectors) {}

const uint8_t* FATCopies::sector(uint64_t index) {
    if (index >= m_sectors) return nullptr;
    for (size_t copy = 0; copy < m_copyStarts.size(); ++copy) {
        const uint64_t defects = m_view.getDefectiveBlocksServed();
        const uint8_t* data = readSector(m_view, m_copyStarts[copy] + index);
        // Zeros served for an unreadable block are no links: every one would
        // read as free.
        if (!data || m_view.getDefectiveBlocksServed() != defects) continue;
        return data;
    }
    m_unread.insert(index);
    return nullptr;
}

}  // namespace FileSystems
