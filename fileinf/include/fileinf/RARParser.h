#pragma once
// Walks the blocks of a RAR archive (the format that opens with the 7-byte
// marker block, or the 8-byte signature of version 5 with its variable-length
// headers): measures the archive and gathers its statistics. The
// end-of-archive block belongs to the archive; a block of an unknown type (or
// another archive's marker) ends it at its start. Decompresses nothing; parse
// flags are ignored (the whole walk always runs). The view is not owned. One thread at a time.
#include <cstdint>

#include "fileinf/ArchiveStatistics.h"
#include "fileinf/Parser.h"

namespace FileInf {

class RARParser : public Parser {
public:
    // end ~0 means the end of the view.
    explicit RARParser(Utils::DataView* view, uint64_t end = ~uint64_t(0));
    ~RARParser() override;

    const ArchiveStatistics& getStatistics() const { return m_statistics; }
    // Whether the walk ended on the archive's end-of-archive block.
    bool sawEndBlock() const { return m_endBlock; }

protected:
    int doParse() override;
    void reset() override;

private:
    int parseVersion5();

    ArchiveStatistics m_statistics;
    bool m_endBlock = false;
};

}  // namespace FileInf
