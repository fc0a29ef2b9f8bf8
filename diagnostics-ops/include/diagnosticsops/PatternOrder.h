#pragma once
// The orders in which a pattern pass visits the units 0 .. N-1 of its region.
#include <cstdint>

#include "diagnosticsops/RandomPermutation.h"

// 0, 1, 2, ...
class SequentialOrder {
public:
    void reset(uint64_t) { m_k = 0; }
    uint64_t next() { return m_k++; }

private:
    uint64_t m_k = 0;
};

// Alternately from both ends towards the middle: 0, N-1, 1, N-2, ...
class ButterflyOrder {
public:
    void reset(uint64_t n) {
        m_n = n;
        m_k = 0;
    }
    uint64_t next() {
        uint64_t v = m_k / 2;
        if (m_k % 2 == 1) v = m_n - 1 - v;
        ++m_k;
        return v;
    }

private:
    uint64_t m_n = 0;
    uint64_t m_k = 0;
};
