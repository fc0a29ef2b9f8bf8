#pragma once
// Placeable and enhanced Windows metafiles, recognised and measured from their
// headers alone (the records are not walked). Results: 0 or
// prNotThisFormat; the type is WMF or EMF, the end offset the metafile's own
// length as its header states it (not checked against the data).
#include <cstdint>

#include "fileinf/Parser.h"

namespace FileInf {

class WMFParser : public Parser {
public:
    // Over the whole view.
    explicit WMFParser(Utils::DataView* view);

    // Picture size in pixels (96 per inch for placeable metafiles); 0 when
    // the header gives none.
    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }

protected:
    int doParse() override;
    void reset() override;

private:
    int parseEnhanced();
    int parsePlaceable();

    int32_t m_width = 0;
    int32_t m_height = 0;
};

}  // namespace FileInf
