#include "JobQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/RecoverableFile.h"
#include "enginetesting/RecordingFileWriter.h"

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

// A consumer waits once for a batch: woken when the count it asked for is
// queued by another thread (none taken), and not before; counts already there
// or taken meanwhile count as they stand.
TEST(JobQueueTest, WaitsForABatchWithoutTakingIt) {
    KX::JobQueue queue(8);
    EXPECT_FALSE(queue.waitForCount(1, 0));
    std::thread producer([&] {
        for (uint64_t i = 1; i <= 5; ++i) queue.push(jobOfSize(i));
    });
    EXPECT_TRUE(queue.waitForCount(5, 60000));
    producer.join();
    EXPECT_TRUE(queue.waitForCount(5, 0));
    EXPECT_FALSE(queue.waitForCount(6, 1));
    for (uint64_t i = 1; i <= 2; ++i) {
        KX::WriteJob job;
        ASSERT_TRUE(queue.pop(job, 0));
        EXPECT_EQ(job.file->getSize(), i);
    }
    EXPECT_TRUE(queue.waitForCount(3, 0));
    EXPECT_FALSE(queue.waitForCount(4, 0));
}

// The limit holds 16 slots; slots come back as jobs are taken, and limiting an
// already limited queue again changes nothing.
TEST(JobQueueTest, LimitedCapacityAllowsSixteenJobsAtATime) {
    KX::JobQueue queue(1024);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        queue.limitCapacity();
        EXPECT_EQ(queue.getWithheld(), 1008u);
        for (uint64_t i = 0; i < 16; ++i) {
            KX::WriteJob job = jobOfSize(i);
            ASSERT_TRUE(queue.tryPush(job)) << i;
        }
        KX::WriteJob extra = jobOfSize(99);
        EXPECT_FALSE(queue.tryPush(extra));
        KX::WriteJob taken;
        ASSERT_TRUE(queue.pop(taken, 0));
        EXPECT_EQ(taken.file->getSize(), 0u);
        EXPECT_TRUE(queue.tryPush(extra)) << "a taken job frees its slot";
        EXPECT_FALSE(queue.tryPush(extra));
        for (int i = 0; i < 16; ++i) ASSERT_TRUE(queue.pop(taken, 0));
        EXPECT_FALSE(queue.pop(taken, 0));
    }

    // A small queue is not limited below its own size.
    KX::JobQueue small(8);
    small.limitCapacity();
    EXPECT_EQ(small.getWithheld(), 0u);
}

// Queued jobs still belong to the pass: the queue frees their finds (which the
// leak checker of the sanitizer build sees) but never calls their writers.
TEST(JobQueueTest, DestructorDropsQueuedJobsWithoutTouchingTheirWriters) {
    EngineTesting::RecordingFileWriter writer;
    {
        KX::JobQueue queue(4);
        for (uint64_t size : {5, 6}) {
            KX::WriteJob job = jobOfSize(size);
            job.writer = &writer;
            queue.push(std::move(job));
        }
    }
    EXPECT_TRUE(writer.getWriteSizes().empty());
    EXPECT_EQ(writer.getFinishCount(), 0u);
    EXPECT_EQ(writer.getDiscardCount(), 0u);
}

}  // namespace
