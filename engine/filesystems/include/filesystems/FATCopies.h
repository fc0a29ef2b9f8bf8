#pragma once
// The sectors of a volume's FAT as its copies hold them. Sector i of the table
// is taken from the first copy, in the order given, whose sector i could be
// read; a block the view serves as zeros because it could not be read counts
// as not read. Where no copy's sector could be read, the links it holds are
// unknown.
//
// The view is not owned and must outlive this. One thread at a time.
#include <cstdint>
#include <set>
#include <vector>

#include "fileinf/DataView.h"

namespace FileSystems {

class FATCopies {
public:
    // `copyStarts`: the first sector of each copy in the view, in the order
    // they are asked; each copy `sectors` sectors long.
    FATCopies(Utils::DataView& view, std::vector<uint64_t> copyStarts, uint64_t sectors);

    // The 512 bytes of table sector `index`, valid until the next call; null
    // when it lies past the table or no copy's sector could be read.
    const uint8_t* sector(uint64_t index);

    uint64_t getSectors() const { return m_sectors; }
    // The table sectors asked for so far that no copy gave.
    uint64_t getSectorsUnread() const { return m_unread.size(); }

private:
    Utils::DataView& m_view;
    std::vector<uint64_t> m_copyStarts;
    uint64_t m_sectors;
    std::set<uint64_t> m_unread;
};

}  // namespace FileSystems
