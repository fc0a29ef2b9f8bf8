#pragma once
// The C run time's rand/srand as the system relies on them: one generator per
// thread, RAND_MAX 32767, the classic linear congruential step
// x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF. A thread that never
// seeds starts from 1, like the C run time.
#include <cstdint>

namespace Platform {

inline constexpr int kCrtRandMax = 32767;

void crtSrand(uint32_t seed);
int crtRand();

}  // namespace Platform
