#include "filesystems/FATCopies.h"

#include <algorithm>

#include "OnDiskLayout.h"

namespace FileSystems {

FATCopies::FATCopies(Utils::DataView& view, std::vector<uint64_t> copyStarts, uint64_t sectors, uint32_t entryBits)
    : m_view(view),
      m_copyStarts(std::move(copyStarts)),
      m_sectors(sectors),
      m_unitBytes(entryBits == 12 ? 3 : entryBits / 8) {}

const uint8_t* FATCopies::sector(uint64_t index) {
    if (index >= m_sectors) return nullptr;
    for (size_t copy = 0; copy < m_copyStarts.size(); ++copy) {
        const uint64_t defects = m_view.getDefectiveBlocksServed();
        const uint8_t* data = readSector(m_view, m_copyStarts[copy] + index);
        // Zeros served for an unreadable block are no links: every one would
        // read as free.
        if (!data || m_view.getDefectiveBlocksServed() != defects) continue;
        return freedWhereErased(index, copy, data);
    }
    m_unread.insert(index);
    return nullptr;
}

const uint8_t* FATCopies::freedWhereErased(uint64_t index, size_t copy, const uint8_t* data) {
    if (m_unitBytes == 0 || copy + 1 >= m_copyStarts.size()) return data;
    // Erased: bytes of a run of 0xFF at least `minRun` long, or reaching the
    // sector's edge (it may run on); one-cluster files in a row end in
    // all-ones marks too, a few of them.
    constexpr uint32_t minRun = 32;
    std::array<bool, 512> erasedByte{};
    bool any = false;
    for (uint32_t at = 0; at < 512;) {
        uint32_t end = at;
        while (end < 512 && data[end] == 0xFF) ++end;
        if (end > at && (end - at >= minRun || at == 0 || end == 512)) {
            std::fill(erasedByte.begin() + at, erasedByte.begin() + end, true);
            any = true;
        }
        at = std::max(end, at + 1);
    }
    if (!any) return data;
    std::copy(data, data + 512, m_merged.begin());
    // Whole entries, a FAT12 pair at the sector's edges clipped to its bytes
    // here.
    const int32_t first = -int32_t(index * 512 % m_unitBytes);
    for (size_t later = copy + 1; later < m_copyStarts.size(); ++later) {
        const uint64_t defects = m_view.getDefectiveBlocksServed();
        const uint8_t* other = readSector(m_view, m_copyStarts[later] + index);
        if (!other || m_view.getDefectiveBlocksServed() != defects) continue;
        for (int32_t at = first; at < 512; at += int32_t(m_unitBytes)) {
            const uint32_t from = uint32_t(std::max(at, 0));
            const uint32_t to = uint32_t(std::min(at + int32_t(m_unitBytes), 512));
            if (std::all_of(erasedByte.begin() + from, erasedByte.begin() + to, [](bool b) { return b; }) &&
                std::all_of(other + from, other + to, [](uint8_t b) { return b == 0; })) {
                std::fill(m_merged.begin() + from, m_merged.begin() + to, 0);
                std::fill(erasedByte.begin() + from, erasedByte.begin() + to, false);
            }
        }
    }
    return m_merged.data();
}

}  // namespace FileSystems
