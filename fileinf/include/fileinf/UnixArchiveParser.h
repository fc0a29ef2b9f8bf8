#pragma once
// Walks the members of an ar archive to the first position that holds no
// member header, and tells Debian packages (a member "debian-binary") from
// plain archives. Returns 0 or 2 (no global header, or no member).
// The view is not owned. One thread at a time.
#include <cstdint>

#include "fileinf/Parser.h"

namespace FileInf {

class UnixArchiveParser : public Parser {
public:
    explicit UnixArchiveParser(Utils::DataView* view);
    ~UnixArchiveParser() override;

protected:
    int doParse() override;
    void reset() override;
};

}  // namespace FileInf
