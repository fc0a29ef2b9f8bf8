#pragma once
// Pattern searches over one medium that remember what they read. Recognizers
// at many positions of a scan search forward for the same end markers; with a
// memo each byte of the medium is searched once per pattern instead of once
// per candidate.
//
// Offsets given to find() count from the view's offset 0, which lies at
// `origin` on the medium; the memo keeps medium offsets, so views at
// different positions of one medium share it. It must be cleared when the
// medium changes. Not thread-safe.
#include <cstdint>
#include <string>
#include <vector>

namespace Utils {

class DataView;

class SearchMemo {
public:
    // As findPattern(view, pattern, length, start, end), answered from an
    // earlier search of the same pattern where that search covered the range.
    uint64_t find(DataView& view, uint64_t origin, const uint8_t* pattern, uint32_t patternLength,
                  uint64_t start, uint64_t end);
    void clear() { m_entries.clear(); }
    // Bytes the memo's searches asked the view for (a measure for tests).
    uint64_t searchedBytes() const { return m_searched; }

private:
    // The first occurrence at or after `from` (medium offsets) lies at `hit`;
    // patternNotFound: there is none in [from, to).
    struct Range {
        uint64_t from;
        uint64_t to;
        uint64_t hit;
    };
    // The ranges searched for one pattern, the latest last.
    struct Entry {
        std::string pattern;
        std::vector<Range> ranges;
    };
    // A pattern keeps this many ranges; the oldest goes first.
    static constexpr size_t maxRanges = 256;

    uint64_t search(DataView& view, uint64_t origin, const Entry& entry, uint64_t start, uint64_t end);

    std::vector<Entry> m_entries;
    uint64_t m_searched = 0;
};

}  // namespace Utils
