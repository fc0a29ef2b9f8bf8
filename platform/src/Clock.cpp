/*
 * Reads the monotonic clock, which setting the wall time does not move, as a millisecond count or
 * an absolute deadline.
 */
#include "platform/Clock.h"

namespace Platform {

uint32_t tickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned differences survive one wrap.
    return static_cast<uint32_t>(ms);
}

timespec monotonicDeadline(int64_t ms) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    if (ms < 0) ms = 0;
    ts.tv_sec += static_cast<time_t>(ms / 1000);
    ts.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

}  // namespace Platform
