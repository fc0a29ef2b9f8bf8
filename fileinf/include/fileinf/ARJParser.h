#pragma once
// Walks the headers of an ARJ archive: measures the archive and gathers its
// statistics. Decompresses nothing; parse flags are ignored (the
// whole walk always runs). The view is not owned. One thread at a time.
#include <cstdint>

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

protected:
    int doParse() override;
    void reset() override;

private:
    ArchiveStatistics m_statistics;
    bool m_endHeader = false;
};

}  // namespace FileInf
