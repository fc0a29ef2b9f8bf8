#pragma once
// The sectors of a volume's FAT as its copies hold them. Sector i of the table
// is taken from the first copy, in the order given, whose sector i could be
// read; a block the view serves as zeros because it could not be read counts
// as not read. Where no copy's sector could be read, the links it holds are
// unknown.
//
// Erased flash (0xFF bytes) is no evidence that a cluster is taken: given the
// width of the table's entries, an entry whose bytes lie in a run of 0xFF (32
// bytes or more, or reaching the sector's edge) in the copy a sector is taken
// from is read free where a later copy gives it free.
//
// The view is not owned and must outlive this. One thread at a time.
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "fileinf/DataView.h"

namespace FileSystems {

class FATCopies {
public:
    // `copyStarts`: the first sector of each copy in the view, in the order
    // they are asked; each copy `sectors` sectors long.
    // `entryBits`: 12, 16 or 32; 0 takes each sector as its copy holds it.
    FATCopies(Utils::DataView& view, std::vector<uint64_t> copyStarts, uint64_t sectors, uint32_t entryBits = 0);

    // The 512 bytes of table sector `index`, valid until the next call; null
    // when it lies past the table or no copy's sector could be read.
    const uint8_t* sector(uint64_t index);

    uint64_t getSectors() const { return m_sectors; }
    // The table sectors asked for so far that no copy gave.
    uint64_t getSectorsUnread() const { return m_unread.size(); }

private:
    // `data`, copy `copy`'s sector `index`, with its erased entries that a
    // later copy gives free read free (then a buffer of its own).
    const uint8_t* freedWhereErased(uint64_t index, size_t copy, const uint8_t* data);

    Utils::DataView& m_view;
    std::vector<uint64_t> m_copyStarts;
    uint64_t m_sectors;
    std::set<uint64_t> m_unread;
    uint32_t m_unitBytes;  // whole entries: FAT12 two in three bytes
    std::array<uint8_t, 512> m_merged{};
};

}  // namespace FileSystems
