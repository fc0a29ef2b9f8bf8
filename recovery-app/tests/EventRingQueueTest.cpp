/*
 * Checks a bounded first-in, first-out queue of owned events: first on one thread over several
 * wraps, then between a producer and a consumer, then for what the ring deletes. Numbers are given
 * out in push order, so comparing each popped one with a running count shows a lost, doubled or
 * swapped event. A push to a full ring waits, so the single-threaded tests stay within the
 * capacity.
 */
#include "recovery-app/EventRingQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Numbered {
    explicit Numbered(int n, std::atomic<int>* alive = nullptr) : number(n), alive(alive) {
        if (alive) ++*alive;
    }
    ~Numbered() {
        if (alive) --*alive;
    }
    int number;
    std::atomic<int>* alive;
};

TEST(EventRingQueueTest, EventsLeaveInOrderAcrossTheWrap) {
    KXApp::EventRingQueue<Numbered> ring;
    EXPECT_FALSE(ring.pop(0));
    int next = 0;
    int expected = 0;
    // Fill completely, then keep the ring half full for several rounds.
    for (uint32_t i = 0; i < ring.capacity; ++i) ring.push(std::make_unique<Numbered>(next++));
    EXPECT_EQ(ring.size(), ring.capacity);
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 20; ++i) {
            auto event = ring.pop(0);
            ASSERT_TRUE(event);
            EXPECT_EQ(expected++, event->number);
        }
        // The pops above freed twenty slots, so these pushes fill the ring again without waiting;
        // the five rounds move 100 events through it.
        for (int i = 0; i < 20; ++i) ring.push(std::make_unique<Numbered>(next++));
    }
    EXPECT_EQ(ring.size(), ring.capacity);
    while (auto event = ring.pop(0)) EXPECT_EQ(expected++, event->number);
    EXPECT_EQ(next, expected);
    EXPECT_EQ(ring.size(), 0u);
}

// A larger ring holds its producer only at its own size.
template <typename Ring>
void producerIsHeldOnlyWhenFull() {
    Ring ring;
    constexpr int total = 500;
    std::thread producer([&] {
        for (int i = 0; i < total; ++i) ring.push(std::make_unique<Numbered>(i));
    });
    for (int i = 0; i < total; ++i) {
        // Waits for an event with -1, as the producer may lag behind; pop(0) could find the ring
        // empty and end the test early.
        auto event = ring.pop(-1);
        ASSERT_TRUE(event);
        EXPECT_EQ(i, event->number);
    }
    producer.join();
    EXPECT_FALSE(ring.pop(0));

    // Filled to its size without a consumer; one more push waits for a pop.
    for (uint32_t i = 0; i < ring.capacity; ++i) ring.push(std::make_unique<Numbered>(int(i)));
    std::atomic<bool> pushed{false};
    std::thread extra([&] {
        ring.push(std::make_unique<Numbered>(-1));
        pushed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(pushed.load());
    // Takes the oldest event, 0, and frees the one slot that lets the waiting push, and so the
    // join below, finish.
    EXPECT_EQ(ring.pop(0)->number, 0);
    extra.join();
    EXPECT_EQ(ring.size(), ring.capacity);
}

TEST(EventRingQueueTest, FullRingHoldsTheProducerUntilTheConsumerTakes) {
    producerIsHeldOnlyWhenFull<KXApp::EventRingQueue<Numbered>>();
    producerIsHeldOnlyWhenFull<KXApp::EventRingQueue<Numbered, 512>>();
}

TEST(EventRingQueueTest, EventsLeftInTheRingAreDeletedWithIt) {
    std::atomic<int> alive{0};
    {
        KXApp::EventRingQueue<Numbered> ring;
        for (int i = 0; i < 40; ++i) {
            ring.push(std::make_unique<Numbered>(i, &alive));
            // The returned event is dropped and so deleted here: ten pops, at i = 0, 4, 8 up to
            // 36, leave 40 - 10 = 30 alive.
            if (i % 4 == 0) ring.pop(0);
        }
        EXPECT_EQ(30, alive.load());
    }
    EXPECT_EQ(0, alive.load());
}

}  // namespace
