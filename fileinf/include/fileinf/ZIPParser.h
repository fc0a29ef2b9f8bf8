#pragma once
// Walks the headers of a ZIP archive, telling the office-document and JAR
// variants apart by entry names: measures the archive and gathers its
// statistics. Decompresses nothing; parse flags are ignored (the
// whole walk always runs). The view is not owned. One thread at a time.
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

protected:
    int doParse() override;
    void reset() override;

private:
    // Just past the data descriptor that closes a streamed entry whose data
    // starts at dataStart. `cut`: none does before another archive starts or
    // the data ends; the data cannot be told from what follows it, and the
    // result is dataStart.
    uint64_t streamedEntryEnd(uint64_t dataStart, bool& cut);

    ArchiveStatistics m_statistics;
};

}  // namespace FileInf
