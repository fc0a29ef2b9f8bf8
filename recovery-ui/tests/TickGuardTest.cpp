// The controller's tick is not run inside itself: a modal question asked while
// one event is handled runs a nested loop whose timer would hand out the next
// events before the first one is finished.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "recovery-ui/TickGuard.h"

using KXUI::TickGuard;

namespace {

// A tick that hands out queued events one by one; an event may ask a
// question, whose nested loop ticks again (as the toolkit's timer would).
class EventPump {
public:
    explicit EventPump(TickGuard& guard) : m_guard(guard) {}

    void tick() {
        m_guard.run([this] {
            while (!queue.empty()) {
                const std::string event = queue.front();
                queue.pop_front();
                handled.push_back("begin " + event);
                if (event == "question") nestedLoop();
                handled.push_back("end " + event);
            }
        });
    }
    void nestedLoop() {
        for (int i = 0; i < 3; ++i) tick();
    }

    std::deque<std::string> queue;
    std::vector<std::string> handled;

private:
    TickGuard& m_guard;
};

}  // namespace

TEST(TickGuard, EventsStayInOrderWhileAQuestionRuns) {
    TickGuard guard;
    EventPump pump(guard);
    pump.queue = {"first", "question", "after"};
    pump.tick();
    const std::vector<std::string> expected = {"begin first", "end first",    "begin question",
                                               "end question", "begin after", "end after"};
    EXPECT_EQ(pump.handled, expected);
    EXPECT_EQ(guard.skipped(), 3u);
    EXPECT_FALSE(guard.isRunning());
}

TEST(TickGuard, IsFreeAgainAfterAThrowingTick) {
    TickGuard guard;
    EXPECT_THROW(guard.run([] { throw std::runtime_error("tick failed"); }), std::runtime_error);
    EXPECT_FALSE(guard.isRunning());
    bool ran = false;
    EXPECT_TRUE(guard.run([&] { ran = true; }));
    EXPECT_TRUE(ran);
}
