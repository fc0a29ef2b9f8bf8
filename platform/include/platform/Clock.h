#pragma once
// Clock readings of the platform layer.
#include <cstdint>
#include <ctime>

namespace Platform {

// Milliseconds since boot on the monotonic clock, wrapping at 2^32 like the tick
// count the system's seeds and intervals are based on.
uint32_t tickCount();

// The monotonic clock now plus `ms` milliseconds, as a deadline for the
// CLOCK_MONOTONIC waits of pthreads (clocklock, condition variables).
timespec monotonicDeadline(int64_t ms);

}  // namespace Platform
