#pragma once
// What one pass has copied of its medium, to bound the copies: every byte of
// the medium may be copied once, and bytes copied again count against an
// allowance (the medium's size), so that a pass writes at most twice its
// medium whatever the finds claim. Engine-internal; used by the pass thread.
#include <cstdint>
#include <map>
#include <vector>

#include "WriteJob.h"

namespace KX {

class CopyLedger {
public:
    explicit CopyLedger(uint64_t allowance = 0) : m_allowance(allowance) {}

    // True, and `runs` count as copied, when the bytes they repeat (copied
    // before, or twice within `runs`) take at most half of what is left of the
    // allowance: a few long repeats leave room for many short ones (a
    // thumbnail inside a find). A find whose end its bytes prove (`whole`)
    // may take all that is left: a whole file inside the span an earlier cut
    // one claimed gets its copy before any guess does. False leaves the
    // ledger as it was.
    bool take(const std::vector<WriteRun>& runs, bool whole = false);
    uint64_t repeated() const { return m_repeated; }

private:
    struct Range {
        uint64_t begin;
        uint64_t end;
    };
    // The union of `runs`: disjoint ranges in order.
    static std::vector<Range> merged(const std::vector<WriteRun>& runs);
    // The bytes of `ranges` copied before, counted until they pass `limit`.
    uint64_t copiedWithin(const std::vector<Range>& ranges, uint64_t limit) const;
    void add(const Range& range);

    std::map<uint64_t, uint64_t> m_copied;  // begin -> end, disjoint, not touching
    uint64_t m_allowance;
    uint64_t m_repeated = 0;
};

}  // namespace KX
