#pragma once
// The set of medium blocks read at least once, kept as merged ranges, so that
// a block read again (a re-read, a second pass over a find) counts once.
// Safe to call from several threads.
#include <cstdint>
#include <map>
#include <mutex>

namespace KxScan {

class BlockCoverage {
public:
    void add(uint64_t firstBlock, uint32_t blockCount);
    // Blocks in the set.
    uint64_t count() const;

private:
    mutable std::mutex m_mutex;
    std::map<uint64_t, uint64_t> m_ranges;  // first block -> one past the last, disjoint, not touching
    uint64_t m_count = 0;
};

}  // namespace KxScan
