#pragma once
// The image directory of an icon or cursor file: the largest width and height
// and the end of the last image. The images themselves are not read.
// Results: 0 or prNotThisFormat; the type is ICO or CUR. The end offset is
// taken from the directory as it stands (not checked against the data).
#include <cstdint>

#include "fileinf/Parser.h"

namespace FileInf {

class ICOParser : public Parser {
public:
    // Over [begin, end) of the view; image offsets count from begin.
    ICOParser(Utils::DataView* view, uint64_t begin, uint64_t end);

    // Each the largest over all entries (0 stored as 256), so the two may
    // come from different images.
    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }

protected:
    int doParse() override;
    void reset() override;

private:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

}  // namespace FileInf
