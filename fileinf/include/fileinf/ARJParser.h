#pragma once
// Walks the headers of an ARJ archive: measures the archive and gathers its
// statistics; parse flags are ignored (the whole walk always runs).
// firstFailingMember checks each header's CRC-32 and decodes each member
// against its own. The view is not owned. One thread at a time.
#include <cstdint>
#include <vector>

#include "fileinf/ArchiveStatistics.h"
#include "fileinf/Parser.h"

namespace FileInf {

class ARJParser : public Parser {
public:
    // end ~0 means the end of the view.
    explicit ARJParser(Utils::DataView* view, uint64_t end = ~uint64_t(0));
    ~ARJParser() override;

    const ArchiveStatistics& getStatistics() const { return m_statistics; }
    // Whether the walk ended on the archive's end header.
    bool sawEndHeader() const { return m_endHeader; }

    static constexpr uint64_t noFailingMember = ~uint64_t(0);
    // After a parse: the offset of the first header whose CRC-32 fails, or
    // of the header of the first member whose data does not decode to its
    // size and CRC-32; noFailingMember when none. Members it cannot decode
    // (garbled, split over volumes, an unknown method) are passed over and
    // counted by hasUncheckedMembers.
    uint64_t firstFailingMember();
    bool hasUncheckedMembers() const { return m_uncheckedMembers; }

protected:
    int doParse() override;
    void reset() override;

private:
    struct Member {
        uint64_t header;  // offset of its basic header
        bool headerHolds;
        bool checkable;
        uint64_t data;
        uint64_t compressed, original;
        uint8_t method;
        uint32_t crc;
    };
    ArchiveStatistics m_statistics;
    bool m_endHeader = false;
    bool m_uncheckedMembers = false;
    bool m_mainHeaderHolds = true;
    std::vector<Member> m_members;
};

}  // namespace FileInf
