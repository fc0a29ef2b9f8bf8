/*
 * Covers a thread class whose subclasses supply run(), along with the re-entrant lock and the
 * counting semaphore used to steer its tests. start() launches run() on a system thread, the value
 * run() returns becomes the exit code, and wait() blocks until the run is over. Stopping is
 * cooperative: requestStop() raises a flag that run() has to poll, so a run that ignored it would
 * hold up wait(). Most tests keep a run open with a semaphore or an atomic flag, which makes the
 * state they check certain rather than a matter of timing.
 */
#include "framework/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <vector>
#include <chrono>
#include <cstdio>
#include <thread>

#include "framework/CriticalSection.h"
#include "framework/Semaphore.h"
#include "platform/CrtRandom.h"

namespace {

using namespace std::chrono_literals;

// Returns `code` once released (or stopped); records what it saw.
class GatedThread : public Threads::Thread {
public:
    explicit GatedThread(int32_t code = 0) : m_code(code) {}
    // Stops and joins here rather than leaving it to the base destructor, because run() uses the
    // gate and the counters, which are destroyed before the base destructor begins.
    ~GatedThread() override {
        requestStop();
        wait();
    }

    // Starts closed and holds at most one release. A release made before start() is kept, so that
    // run passes the gate at once.
    Semaphore gate{0, 1};
    std::atomic<int> runs{0};
    std::atomic<bool> sawStop{false};
    std::atomic<int> firstRand{-1};

protected:
    int32_t run() override {
        // Drawn before anything else, so it reflects the generator state in which the thread
        // enters run().
        firstRand = Platform::crtRand();
        ++runs;
        // Waits in slices of one millisecond so that a stop request is noticed soon even if the
        // gate is never released. The result -3 marks a run that was stopped.
        while (!gate.wait(1)) {
            if (isStopRequested()) {
                sawStop = true;
                return -3;
            }
        }
        return m_code;
    }

private:
    int32_t m_code;
};

TEST(ThreadTest, NeverStartedObjectIsNotRunning) {
    GatedThread t;
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(t.getExitCode(), 0u);
    EXPECT_EQ(t.getThreadId(), 0u);
    t.wait();  // returns at once
}

TEST(ThreadTest, RunResultBecomesExitCodeAfterReap) {
    GatedThread t(7);
    ASSERT_TRUE(t.start());
    EXPECT_NE(t.getThreadId(), 0u);
    // The gate is still closed, so the run cannot have ended yet and this check does not depend on
    // timing.
    EXPECT_TRUE(t.isRunning());
    t.gate.release();
    t.wait();
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(t.getExitCode(), 7u);
    EXPECT_EQ(t.getThreadId(), 0u);
}

TEST(ThreadTest, StartWhileRunningIsRefusedAndLeavesRunAlone) {
    GatedThread t(1);
    ASSERT_TRUE(t.start());
    EXPECT_FALSE(t.start());
    t.gate.release();
    t.wait();
    EXPECT_EQ(t.runs.load(), 1);
    EXPECT_EQ(t.getExitCode(), 1u);
}

TEST(ThreadTest, RestartAfterEndedRunClearsStopRequest) {
    GatedThread t(5);
    ASSERT_TRUE(t.start());
    t.requestStop();
    EXPECT_TRUE(t.isStopRequested());
    while (t.isRunning()) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(t.sawStop.load());
    // The exit code is unsigned, so -3 reads back as 4294967293.
    EXPECT_EQ(t.getExitCode(), static_cast<uint32_t>(-3));

    // This flag belongs to the test class and start() does not touch it; left set, it would hide
    // whether the second run was stopped.
    t.sawStop = false;
    ASSERT_TRUE(t.start());  // reaps nothing left, starts a fresh run
    EXPECT_FALSE(t.isStopRequested());
    t.gate.release();
    t.wait();
    EXPECT_FALSE(t.sawStop.load());
    EXPECT_EQ(t.getExitCode(), 5u);
    EXPECT_EQ(t.runs.load(), 2);
}

// Reads this process's address-space size (VmSize) in bytes; 0 when unknown.
uint64_t addressSpaceBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    // Stays 0 if no line matches, so the caller sees the same "unknown" value as when the file
    // cannot be opened.
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1) break;
    std::fclose(status);
    return kib * 1024;
}

// A thread that cannot be created (here: no address space left for its stack)
// leaves the object not running, and a later start works.
TEST(ThreadTest, FailedStartLeavesTheObjectRestartable) {
    const uint64_t used = addressSpaceBytes();
    if (used == 0) GTEST_SKIP() << "no /proc/self/status";
    rlimit saved{};
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &saved));
    rlimit tight = saved;
    // Leaves 1 MiB of headroom, while the stack size set below is 64 MiB.
    tight.rlim_cur = used + (1 << 20);  // far less than a thread stack
    // A soft limit above the hard limit would be rejected by setrlimit().
    if (saved.rlim_max != RLIM_INFINITY && tight.rlim_cur > saved.rlim_max) GTEST_SKIP() << "hard limit";
    // A stack larger than any the C library keeps from earlier threads, so the
    // new thread needs a fresh mapping.
    pthread_attr_t defaults, big;
    ASSERT_EQ(0, pthread_getattr_default_np(&defaults));
    pthread_attr_init(&big);
    pthread_attr_setstacksize(&big, 64 << 20);
    ASSERT_EQ(0, pthread_setattr_default_np(&big));
    GatedThread t(5);
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &tight));
    const bool started = t.start();
    // The limit is lifted before any check runs, since reporting a result may itself need memory.
    // The default stack size is restored here too, so that later threads are not affected.
    setrlimit(RLIMIT_AS, &saved);
    pthread_setattr_default_np(&defaults);
    pthread_attr_destroy(&big);
    pthread_attr_destroy(&defaults);
    // The limit did not bite, so there is no failure to examine. The run is let through the gate
    // and joined before the test is skipped.
    if (started) {
        t.gate.release();
        t.wait();
        GTEST_SKIP() << "the thread was created within the limit";
    }
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(0u, t.getThreadId());
    // A thread that was never created must not stay counted as a run.
    EXPECT_EQ(0u, Threads::Thread::getRunCount());
    ASSERT_TRUE(t.start()) << "restartable after the failure";
    EXPECT_TRUE(t.isRunning());
    t.gate.release();
    t.wait();
    EXPECT_EQ(5u, t.getExitCode());
    EXPECT_EQ(1, t.runs.load());
}

// A run that ended without anyone waiting is reaped by the next start.
TEST(ThreadTest, StartReapsAnEndedRunThatWasNotWaitedFor) {
    GatedThread t(9);
    t.gate.release();
    ASSERT_TRUE(t.start());
    while (t.runs.load() == 0) std::this_thread::sleep_for(1ms);
    // start() refuses only while the run is still in progress; it never reaps then.
    while (!t.start()) std::this_thread::sleep_for(1ms);
    // The first run used up the single release, so the second one needs its own.
    t.gate.release();
    t.wait();
    EXPECT_EQ(t.runs.load(), 2);
    EXPECT_EQ(t.getExitCode(), 9u);
}

// Deleting a running thread must not kill it: the run sees the stop request and
// leaves normally, releasing the lock it holds.
TEST(ThreadTest, DestructorOfRunningThreadRequestsStopAndJoins) {
    // Declared before the worker and therefore destroyed after it, so the lock and flags outlive
    // the run.
    struct Shared {
        CriticalSection lock;
        std::atomic<bool> started{false};
        std::atomic<bool> cleanedUp{false};
    } shared;
    // run() reaches only the base class and `shared`, so it stays valid while
    // the base destructor stops and joins it.
    struct Worker : Threads::Thread {
        Shared* shared;
        explicit Worker(Shared* s) : shared(s) {}
        int32_t run() override {
            Shared* s = shared;
            std::lock_guard<CriticalSection> guard(s->lock);
            s->started = true;
            while (!isStopRequested()) std::this_thread::sleep_for(1ms);
            s->cleanedUp = true;
            return 0;
        }
    };
    auto worker = std::make_unique<Worker>(&shared);
    ASSERT_TRUE(worker->start());
    while (!shared.started) std::this_thread::sleep_for(1ms);
    // `started` is set only after the lock is taken, so the worker holds the lock and is inside
    // its loop when it is destroyed.
    worker.reset();
    EXPECT_TRUE(shared.cleanedUp.load());
    // Success shows that the guard in run() was unwound; a killed thread would have left the lock
    // held.
    EXPECT_TRUE(shared.lock.tryLock(0));
    shared.lock.unlock();
}

TEST(ThreadTest, TerminateRequestsStopInsteadOfKilling) {
    GatedThread t(0);
    EXPECT_FALSE(t.terminate());  // nothing runs
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.terminate());
    t.wait();
    // The run left through its own stop branch, which it could not have done had it been killed.
    EXPECT_TRUE(t.sawStop.load());
    EXPECT_FALSE(t.terminate());
}

// Both calls return true only while a run is in progress: they are refused before the start or
// after the wait. The gate stays closed in between, so the run cannot end early.
TEST(ThreadTest, SuspendAndResumeReportWhetherRunning) {
    GatedThread t(0);
    EXPECT_FALSE(t.suspend());
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.suspend());
    EXPECT_TRUE(t.resume());
    t.gate.release();
    t.wait();
    EXPECT_FALSE(t.resume());
}

TEST(ThreadTest, SetPriorityMapsLevelsAndIgnoresUnknownOnes) {
    GatedThread t(0);
    ASSERT_TRUE(t.start());
    // On Linux the nice value belongs to the single thread, and a thread id is accepted in place
    // of a process id. An id of 0 means the calling thread, which is used below to check the
    // owner.
    const auto niceOf = [&] {
        errno = 0;
        return getpriority(PRIO_PROCESS, static_cast<id_t>(t.getThreadId()));
    };
    const int before = niceOf();
    // Reaching nice 5 from a higher value would mean raising the priority, which may need
    // privilege. Skipping with the thread still running is fine because the destructor of `t`
    // stops and joins it.
    if (before > 5) GTEST_SKIP() << "already running below normal priority";
    // Only ever lowered here, which needs no privilege.
    t.setPriority(1);  // below normal
    EXPECT_EQ(niceOf(), 5);
    t.setPriority(5);
    t.setPriority(-1);
    EXPECT_EQ(niceOf(), 5) << "unknown levels change nothing";
    // Level 0 maps to nice 19, the lowest priority, as level 1 mapped to 5 above.
    t.setPriority(0);  // idle
    EXPECT_EQ(niceOf(), 19);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before) << "the owner thread keeps its own";
    EXPECT_TRUE(t.isRunning());
    t.gate.release();
    t.wait();
}

TEST(ThreadTest, NameIsStoredAndGivenToTheSystemThread) {
    struct Named : Threads::Thread {
        // Written by the run and read by the test only after wait(), so it needs no lock.
        std::string systemName;
        int32_t run() override {
            setName("ScanThreadWithALongName");
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            systemName = buffer;
            return 0;
        }
    } t;
    ASSERT_TRUE(t.start());
    t.wait();
    EXPECT_EQ(t.getName(), "ScanThreadWithALongName");
    // Linux keeps 16 bytes for a thread name including the final zero, so 15 characters remain.
    // The object itself keeps the full name.
    EXPECT_EQ(t.systemName, "ScanThreadWithA");
}

// Each thread seeds its own C run-time generator, so two workers do not start
// from the same unseeded state.
TEST(ThreadTest, EachThreadSeedsItsOwnRandomGenerator) {
    // In C, a generator that was never seeded behaves as if seeded with 1, so this draw is what an
    // unseeded thread would produce first.
    Platform::crtSrand(1);
    const int unseeded = Platform::crtRand();
    int differing = 0;
    for (int i = 0; i < 4; ++i) {
        GatedThread t;
        t.gate.release();
        ASSERT_TRUE(t.start());
        t.wait();
        if (t.firstRand.load() != unseeded) ++differing;
    }
    // One differing thread is enough, as a seeded generator may by chance draw the same first
    // value.
    EXPECT_GT(differing, 0);
}

// ---- CriticalSection ----

TEST(CriticalSectionTest, TryLockOnFreeOrOwnLockSucceedsAtOnce) {
    CriticalSection cs;
    EXPECT_TRUE(cs.tryLock(0));
    EXPECT_TRUE(cs.tryLock(0));  // re-entrant
    cs.lock();
    // Two successful tryLock() calls and one lock() make three holds, and each needs its own
    // unlock.
    cs.unlock();
    cs.unlock();
    cs.unlock();
}

TEST(CriticalSectionTest, TryLockTimesOutWhileAnotherThreadHoldsIt) {
    CriticalSection cs;
    // `held` tells the test that the lock is taken, and `done` keeps it taken until every timeout
    // has been tried.
    Semaphore held(0, 1), done(0, 1);
    std::thread holder([&] {
        cs.lock();
        held.release();
        done.wait();
        cs.unlock();
    });
    held.wait();
    struct Case {
        int32_t timeoutMs;
        std::chrono::milliseconds atLeast;
    };
    // Zero and negative timeouts are not instant when the lock is busy: they too wait at least one
    // millisecond before failing.
    for (const Case& c : {Case{0, 1ms}, Case{-5, 1ms}, Case{30, 30ms}}) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(cs.tryLock(c.timeoutMs)) << c.timeoutMs;
        EXPECT_GE(std::chrono::steady_clock::now() - t0, c.atLeast) << c.timeoutMs;
    }
    done.release();
    holder.join();
    EXPECT_TRUE(cs.tryLock(0));
    cs.unlock();
}

TEST(CriticalSectionTest, TryLockGetsTheLockWhenReleasedWithinTimeout) {
    CriticalSection cs;
    Semaphore held(0, 1);
    std::thread holder([&] {
        cs.lock();
        held.release();
        std::this_thread::sleep_for(20ms);
        cs.unlock();
    });
    held.wait();
    // The limit is far above the 20 ms for which the holder sleeps, so a slow machine does not
    // turn this into a timeout.
    EXPECT_TRUE(cs.tryLock(5000));
    cs.unlock();
    holder.join();
}

TEST(CriticalSectionTest, SerialisesIncrementsFromManyThreads) {
    CriticalSection cs;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard<CriticalSection> guard(cs);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    // Four threads add 20000 each; any update lost between two threads would leave the sum lower.
    EXPECT_EQ(counter, 80000);
}

// ---- Semaphore ----

TEST(SemaphoreTest, CountNeverExceedsMaximum) {
    Semaphore s(1, 3);
    EXPECT_EQ(s.getMaximumCount(), 3);
    EXPECT_TRUE(s.release());
    EXPECT_TRUE(s.release());
    EXPECT_FALSE(s.release());  // already at 3
    int taken = 0;
    while (s.wait(0)) ++taken;
    EXPECT_EQ(taken, 3);
}

TEST(SemaphoreTest, InitialCountIsClampedToMaximum) {
    Semaphore s(10, 2);
    EXPECT_TRUE(s.wait(0));
    EXPECT_TRUE(s.wait(0));
    EXPECT_FALSE(s.wait(0));
}

TEST(SemaphoreTest, EmptyWaitTimesOutAndReleaseGivesExactlyOne) {
    Semaphore s(0, 5);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.wait(0));
    EXPECT_FALSE(s.wait(20));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 20ms);
    // The waits that timed out leave no trace in the count, so this one release satisfies exactly
    // one later wait.
    s.release();
    EXPECT_TRUE(s.wait(0));
    EXPECT_FALSE(s.wait(0));
}

TEST(SemaphoreTest, ReleaseWakesAWaiterOnAnotherThread) {
    Semaphore s(0, 1);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        woke = s.wait(-1);  // negative: no limit
    });
    std::this_thread::sleep_for(10ms);
    // This holds whether the waiter is already blocked or has not begun yet, so the short sleep
    // cannot cause a false failure. A waiter that arrives late still finds the release stored in
    // the count.
    EXPECT_FALSE(woke.load());
    s.release();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

}  // namespace
