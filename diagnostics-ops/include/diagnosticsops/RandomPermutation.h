#pragma once
// Visits 0 .. N-1 once each in a scrambled order: x steps by a fixed stride
// modulo a prime P > N, skipping values >= N. Draws its stride from the
// thread's C run-time generator (Platform::crtRand).
#include <cstdint>

class RandomPermutation {
public:
    void reset(uint64_t n);
    // The next index; after N calls the same cycle starts again (ending at 0).
    uint64_t next();
    static uint64_t nextPrime(uint64_t v);

    uint64_t getStep() const { return m_step; }
    uint64_t getModulus() const { return m_modulus; }
    // For tests: a chosen stride instead of a drawn one.
    void resetWithStep(uint64_t n, uint64_t step);

private:
    uint64_t m_step = 1;
    uint64_t m_x = 0;
    uint64_t m_count = 0;
    uint64_t m_modulus = 1;
    uint64_t m_stepped = 0;
    uint64_t m_returned = 0;
};
