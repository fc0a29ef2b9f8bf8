#pragma once
// Finds the end of a DWG drawing from the structures of its format generation,
// chosen by the six-character version code (AC1009, AC1012 to AC1015, AC1018
// and the releases that keep its file header: AC1024, AC1027, AC1032, whose
// masked header must hold its identifier); AC1021, whose header is
// error-coded and compressed, gives 1 (no end read); other versions give 2.
// Sets no FileType. The view is not owned. One thread at a time.
#include <cstdint>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

class DWGParser : public Parser {
public:
    // end ~0 means the end of the view.
    DWGParser(Utils::DataView* view, uint64_t end);
    ~DWGParser() override;

    // The file's first six bytes up to any zero byte.
    const std::string& getVersion() const { return m_version; }
    // Whether the end is the second header's end sentinel (AC1012 to AC1015);
    // other ends are sizes the file records.
    bool isClosedBySentinel() const { return m_closedBySentinel; }

protected:
    int doParse() override;
    void reset() override;

private:
    int parseAC1012();

    bool m_closedBySentinel = false;
    std::string m_version;
};

}  // namespace FileInf
