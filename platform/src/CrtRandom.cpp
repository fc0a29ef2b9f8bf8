/*
 * Steps a linear congruential generator kept per thread, giving 0 to 32767 from seed 1 by default.
 */
#include "platform/CrtRandom.h"

namespace Platform {

namespace {
thread_local uint32_t t_state = 1;
}

void crtSrand(uint32_t seed) { t_state = seed; }

int crtRand() {
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

}  // namespace Platform
