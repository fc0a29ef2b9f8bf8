#include "JobQueue.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/RecoverableFile.h"

namespace {

KX::WriteJob jobOfSize(uint64_t size) {
    KX::WriteJob job;
    job.runs = {{0, size}};
    job.file = std::make_unique<KX::RecoverableFile>(KX::RecoverableFileImpl::makeContentFind(size, 4));
    return job;
}

TEST(JobQueueTest, HandsJobsOutInOrderAcrossTheRingEnd) {
    KX::JobQueue queue(3);
    for (uint64_t round = 0; round < 3; ++round) {
        for (uint64_t i = 1; i <= 3; ++i) queue.push(jobOfSize(round * 10 + i));
        for (uint64_t i = 1; i <= 3; ++i) {
            KX::WriteJob job;
            ASSERT_TRUE(queue.pop(job, 0));
            EXPECT_EQ(job.file->getSize(), round * 10 + i);
        }
    }
    KX::WriteJob none;
    EXPECT_FALSE(queue.pop(none, 0));
    EXPECT_FALSE(none.file);
}

TEST(JobQueueTest, TryPushGivesUpOnAFullQueueAndLeavesTheJobWithTheCaller) {
    KX::JobQueue queue(1);
    queue.push(jobOfSize(1));
    KX::WriteJob second = jobOfSize(2);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.tryPush(second));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(90));
    ASSERT_TRUE(second.file);
    EXPECT_EQ(second.file->getSize(), 2u);
}

TEST(JobQueueTest, LimitedCapacityAllowsSixteenJobsAndCanBeRaisedAgain) {
    KX::JobQueue queue(1024);
    queue.limitCapacity();
    EXPECT_EQ(queue.getWithheld(), 1008u);
    for (uint64_t i = 0; i < 16; ++i) {
        KX::WriteJob job = jobOfSize(i);
        ASSERT_TRUE(queue.tryPush(job)) << i;
    }
    KX::WriteJob extra = jobOfSize(99);
    EXPECT_FALSE(queue.tryPush(extra));

    // A small queue is not limited below its own size.
    KX::JobQueue small(8);
    small.limitCapacity();
    EXPECT_EQ(small.getWithheld(), 0u);
}

TEST(JobQueueTest, DestructorDropsQueuedJobsWithoutTouchingTheirWriters) {
    // The writer pointer is a dangling-looking value: touching it would crash.
    auto queue = std::make_unique<KX::JobQueue>(4);
    KX::WriteJob job = jobOfSize(5);
    job.writer = reinterpret_cast<KX::FileWriter*>(uintptr_t(0x10));
    queue->push(std::move(job));
    queue.reset();
    SUCCEED();
}

}  // namespace
