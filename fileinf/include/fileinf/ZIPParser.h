#pragma once
// Walks the headers of a ZIP archive, telling the office-document and JAR
// variants apart by entry names: measures the archive and gathers its
// statistics. Parse flags are ignored (the whole walk always runs).
//
// An archive without its end record ends where what is left of it claims:
// an entry cut by the data's end is kept up to there, a streamed entry no
// descriptor closes as far as its deflated data decodes (as text for XML
// entries), a walk broken off by overwritten bytes up to the archive's own
// directory behind them. A local header whose fields no writer uses (a
// header cut and filled with other bytes) ends the walk. The walk
// decompresses only such cut streamed entries; firstFailingMember checks
// the members' data. The view is not owned. One thread at a time.
#include <cstdint>

#include "fileinf/ArchiveStatistics.h"
#include "fileinf/Parser.h"

namespace FileInf {

class ZIPParser : public Parser {
public:
    // end ~0 means the end of the view.
    explicit ZIPParser(Utils::DataView* view, uint64_t end = ~uint64_t(0));
    ~ZIPParser() override;

    const ArchiveStatistics& getStatistics() const { return m_statistics; }

    static constexpr uint64_t noFailingMember = ~uint64_t(0);
    // After a parse that found the end record: checks every member its
    // central directory lists against the CRC-32 and sizes recorded there,
    // stored members as they lie and deflated ones inflated. Returns the
    // offset of the first member's local header whose data fails (or whose
    // header or data cannot be read), else noFailingMember. Encrypted members
    // and other methods are not checked: hasUncheckedMembers tells afterwards.
    uint64_t firstFailingMember();
    // Whether the last firstFailingMember passed over a member it could not
    // check (encrypted, or a method other than stored and deflate).
    bool hasUncheckedMembers() const { return m_uncheckedMembers; }

protected:
    int doParse() override;
    void reset() override;

private:
    // Just past the data descriptor that closes a streamed entry whose data
    // starts at dataStart. `cut`: none does before another archive starts or
    // the data ends, and the result is where that archive starts or the
    // data's end.
    uint64_t streamedEntryEnd(uint64_t dataStart, bool& cut);
    // How many of the bytes at `at` are the start of the data descriptor a
    // streamed entry's data of `inflated` would end with (with or without its
    // signature): a cut inside it keeps the descriptor's bytes up to the cut.
    uint32_t descriptorPrefix(uint64_t at, uint64_t consumed, uint64_t produced, uint32_t crc);
    // The walk of doParse; `lastMember` is set to the last local header
    // taken as a member's.
    int walk(uint64_t& lastMember);
    // The first local header in [from, to) at a sector start of the medium:
    // another archive's first member. `to` when there is none.
    uint64_t nextArchive(uint64_t from, uint64_t to);

    // How far past the point where the walk broke off its directory is
    // looked for.
    static constexpr uint64_t damageWindow = 64 << 20;
    // Past the end record (and comment) of this archive's own directory at or
    // after `from`, within damageWindow: a directory there whose first entry
    // is the member at offset 0 and that ends where the record says. 0 when
    // there is none.
    uint64_t directoryBehind(uint64_t from);
    // Whether the member whose local header is at `local` holds data of the
    // recorded method, sizes and CRC-32.
    bool memberHolds(uint64_t local, uint16_t method, uint32_t crc, uint64_t compressed, uint64_t uncompressed);

    ArchiveStatistics m_statistics;
    // The central directory walked by the last parse that found the end record.
    uint64_t m_directoryStart = 0;
    uint64_t m_directoryEnd = 0;
    bool m_uncheckedMembers = false;
};

}  // namespace FileInf
