#include "diagnosticsops/RandomPermutation.h"

#include <cmath>

#include "platform/CrtRandom.h"

void RandomPermutation::reset(uint64_t n) {
    const uint64_t a = static_cast<uint64_t>(Platform::crtRand() % 13 + 1);
    const uint64_t b = static_cast<uint64_t>(Platform::crtRand() % 7 + 1);
    const uint64_t c = static_cast<uint64_t>(Platform::crtRand() % 5 + 1);
    const uint64_t t = n * a + b;
    // The stride keeps only the low 32 bits of t x N, plus c, wrapping at 2^32.
    const uint32_t step = static_cast<uint32_t>(t * n) + static_cast<uint32_t>(c);
    resetWithStep(n, step);
}

void RandomPermutation::resetWithStep(uint64_t n, uint64_t step) {
    m_count = n;
    m_x = 0;
    m_stepped = 0;
    m_returned = 0;
    m_step = step;
    m_modulus = nextPrime(n + 1);
    if (m_step % m_modulus == 0) m_step += 1;
}

uint64_t RandomPermutation::next() {
    // P is prime and the stride no multiple of it, so x meets every residue
    // once in P additions; at most P - N values are stepped over per index.
    // Reduce the stride first so that x + step cannot overflow.
    const uint64_t step = m_step % m_modulus;
    do {
        m_x = m_x + step >= m_modulus ? m_x + step - m_modulus : m_x + step;
        ++m_stepped;
    } while (m_x >= m_count && m_count > 0);
    ++m_returned;
    return m_x;
}

uint64_t RandomPermutation::nextPrime(uint64_t v) {
    for (;; ++v) {
        if (v % 2 == 0 || v % 3 == 0) continue;
        const uint64_t limit = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)) + 1.0);
        bool prime = true;
        for (uint64_t d = 5; d < limit; d += 6) {
            if (v % d == 0 || v % (d + 2) == 0) {
                prime = false;
                break;
            }
        }
        if (prime) return v;
    }
}
