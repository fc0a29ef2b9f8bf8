#pragma once
// Sizes a Portable Executable image as the end of its furthest section's raw
// data and tells DLL from EXE. Returns 0 or 2 (no MZ or PE signature, or not
// an executable image); a file whose sections hold no raw data gives 0 with
// end offset 0.
// The view is not owned. One thread at a time.
#include <cstdint>

#include "fileinf/Parser.h"

namespace FileInf {

class PortableExecutableParser : public Parser {
public:
    explicit PortableExecutableParser(Utils::DataView* view);
    ~PortableExecutableParser() override;

protected:
    int doParse() override;
    void reset() override;
};

}  // namespace FileInf
