#pragma once
// Walks an Ogg stream page by page from its first page until every logical
// stream begun on the way has had its last page (or a position holds no
// page), and sets OGG. Returns 0 or 2; a stream cut before its last page
// gives 2. Pages are followed within 4 GiB only.
// The view is not owned. One thread at a time.
#include <cstdint>

#include "fileinf/Parser.h"

namespace FileInf {

class OGGParser : public Parser {
public:
    explicit OGGParser(Utils::DataView* view);
    ~OGGParser() override;

protected:
    int doParse() override;
    void reset() override;
};

}  // namespace FileInf
