#pragma once
// A resolution or position read from a file as a whole number. Files may carry
// any value (a rational of 4294967295/1, a float of 1e30): the result is
// clamped to 0 .. INT32_MAX, and NaN gives 0.
#include <cstdint>

namespace PicImage {

inline int32_t clampedWhole(double value) {
    if (!(value > 0)) return 0;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(value);
}

}  // namespace PicImage
