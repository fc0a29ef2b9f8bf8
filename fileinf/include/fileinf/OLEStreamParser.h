#pragma once
// Walks a compound file (the sector container of the older office formats):
// finds its end from the header, the FAT and the mini stream, and tells the
// office document it holds from its directory's stream names. Reads no stream
// contents except the first sector of "WordDocument" (to spot templates).
//
// Never returns 1: 0 with the end and type set, or 2 for anything
// inconsistent (byte order, sector shift outside 7..16, DIFAT, FAT or mini FAT
// counts, chains that leave the FAT or loop). The view is not owned. One
// thread at a time.
#include <cstdint>
#include <vector>

#include "fileinf/Parser.h"

namespace FileInf {

class OLEStreamParser : public Parser {
public:
    // end ~0 means the end of the view.
    explicit OLEStreamParser(Utils::DataView* view, uint64_t end = ~uint64_t(0));
    ~OLEStreamParser() override;

protected:
    int doParse() override;
    void reset() override;

private:
    using SectorList = std::vector<int32_t>;

    uint64_t sectorOffset(uint32_t sector) const;
    // Follows a chain through the FAT into `out`; false when it starts
    // negative, leaves the FAT or comes back to a sector already visited.
    bool walkChain(int32_t start, SectorList& out);
    bool readFATSectorList(const uint8_t* header);

    uint32_t m_sectorSize = 0;
    int32_t m_rootStart = -2;
    SectorList m_fatSectors;      // in DIFAT order
    SectorList m_miniFATChain;
    SectorList m_miniStreamChain;
};

}  // namespace FileInf
