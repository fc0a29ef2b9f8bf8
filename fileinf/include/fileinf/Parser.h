#pragma once
// Common base of the format parsers. A parser walks one format inside a range
// of a view and answers, as far as its caller asks: is this the format, which
// FileType variant is it, and where does it end.
//
// A parser is itself a window on its range (offsets count from the range's
// start), so it can hand itself to another parser as data. It does not own
// the view it reads; the view must outlive it. Not thread-safe.
#include <cstdint>

#include "fileinf/FileTypes.h"
#include "fileinf/SubsetDataView.h"

namespace Utils {
class SearchMemo;
}

namespace FileInf {

class Parser : public Utils::SubsetDataView {
public:
    // Parse flags: what the caller asks for.
    static constexpr uint32_t pfMetadata = 1;
    static constexpr uint32_t pfFileType = 2;
    static constexpr uint32_t pfEndOffset = 4;
    static constexpr uint32_t pfAll = 7;

    // Parse results.
    static constexpr int prEndFound = 0;      // end offset set
    static constexpr int prNoEndMark = 1;     // data ended or the walk stopped before the end mark
    static constexpr int prNotThisFormat = 2;  // or any failure

    // end is first cut to the view's size, so ~0 means "to the end of the view".
    // A begin past the (cut) end gives an empty window.
    Parser(Utils::DataView* view, uint64_t begin, uint64_t end);
    ~Parser() override;

    // Resets the results and the subclass (reset()), then runs doParse().
    // Every exception from doParse (a DataAccessError from a required read,
    // an allocation failure, anything else) gives prNotThisFormat; only an
    // exception from reset() reaches the caller. May be called again.
    int parse(uint32_t flags);

    // Forward searches go through `memo` (not owned, may be null), the
    // range's offset 0 lying at `origin` on the memo's medium.
    void setSearchMemo(Utils::SearchMemo* memo, uint64_t origin) {
        m_memo = memo;
        m_origin = origin;
    }

    uint64_t getEndOffset() const { return m_endOffset; }
    uint32_t getFileType() const { return m_fileType; }
    bool wantsMetadata() const { return m_parseFlags & pfMetadata; }
    bool wantsFileType() const { return m_parseFlags & pfFileType; }
    bool wantsEndOffset() const { return m_parseFlags & pfEndOffset; }

protected:
    virtual int doParse() = 0;
    // Clears the subclass's own state before each parse.
    virtual void reset() = 0;

    // As Utils::findPattern over this range, through the memo when there is one.
    uint64_t findForward(const uint8_t* pattern, uint32_t length, uint64_t begin, uint64_t end);
    // The medium offset of this range's offset 0 (0 without a memo).
    uint64_t origin() const { return m_origin; }

    // Set by subclasses while they walk.
    uint64_t m_endOffset = 0;  // relative to the range start, just past the last byte
    uint32_t m_fileType = ftCount;  // ftCount: no type determined
    uint32_t m_parseFlags = 0;

private:
    Utils::SearchMemo* m_memo = nullptr;
    uint64_t m_origin = 0;
};

}  // namespace FileInf
