#pragma once
// Tells PDF from PostScript-based files (Illustrator, EPS) and finds where the
// document ends: after its last end-of-file marker and the white space that
// follows it, across incremental updates. Markers are looked for only before
// the next document header: one there starts another file. A PostScript file
// without a marker ends with its text. Returns 0 or 2 (no end). The view is
// not owned. One thread at a time.
//
// With metadata asked for, a PDF's author and title come from the document
// information dictionary the last trailer names (a plain object; one inside
// a compressed object stream is not read), as UTF-8.
#include <cstdint>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

class PDFParser : public Parser {
public:
    // end ~0 means the end of the view.
    explicit PDFParser(Utils::DataView* view, uint64_t end = ~uint64_t(0));
    ~PDFParser() override;

    const std::string& getAuthor() const { return m_author; }
    const std::string& getTitle() const { return m_title; }

protected:
    int doParse() override;
    void reset() override;

private:
    uint64_t find(const char* text, uint64_t begin, uint64_t end);
    uint64_t lastObjectEnd(uint64_t limit);
    uint64_t textStop(uint64_t from, uint64_t limit, bool (*isTextByte)(uint8_t));
    uint64_t nextHeader(uint64_t from, uint64_t to);
    void readInformation();
    // The bytes at [from, from + length) cut to the document and the longest
    // read; empty when unreadable.
    std::string readText(uint64_t from, uint32_t length);

    std::string m_author;
    std::string m_title;
};

}  // namespace FileInf
