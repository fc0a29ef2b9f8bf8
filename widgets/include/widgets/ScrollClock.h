#pragma once
// The time that smooth scrolling is measured in: a steady clock, replaceable
// by tests so that they drive scrolling without waiting.
#include <cstdint>

namespace WXUtils {

class ScrollClock {
public:
    virtual ~ScrollClock() = default;
    // Microseconds from an arbitrary fixed start; never goes back.
    virtual int64_t nowMicroseconds() const = 0;

    // The process's steady clock; lives as long as the program.
    static ScrollClock& steady();
};

}  // namespace WXUtils
