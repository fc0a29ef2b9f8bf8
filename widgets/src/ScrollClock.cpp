/*
 * Supplies one shared microsecond clock that counts steadily forward, so intervals measured with
 * it are unaffected by changes to the system time.
 */
#include "widgets/ScrollClock.h"

#include <chrono>

namespace WXUtils {

namespace {

class SteadyClock : public ScrollClock {
public:
    int64_t nowMicroseconds() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

ScrollClock& ScrollClock::steady() {
    static SteadyClock clock;
    return clock;
}

}  // namespace WXUtils
