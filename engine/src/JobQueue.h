#pragma once
// A bounded, blocking ring of write jobs between the pass thread and the writer
// thread (one queue per direction). Producers wait for a free slot, consumers for
// a filled one; the lock guards only the slot copies and the indexes, so no lock
// is held while waiting (except in limitCapacity and the destructor).
//
// Any thread may push and pop. Engine-internal.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "WriteJob.h"
#include "framework/CriticalSection.h"
#include "framework/Semaphore.h"

namespace KX {

class JobQueue {
public:
    static constexpr uint32_t limitedCapacity = 16;
    static constexpr int32_t tryPushTimeoutMs = 100;

    explicit JobQueue(uint32_t capacity);
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;
    // Drops every job still queued: its runs and its find are freed, its writer
    // is not touched.
    ~JobQueue();

    // Waits without limit for a free slot, then takes the job over.
    void push(WriteJob&& job);
    // Waits at most 100 ms for a free slot; false (job untouched) on time-out.
    bool tryPush(WriteJob& job);
    // Waits at most timeoutMs for a job; false (job untouched) on time-out.
    bool pop(WriteJob& job, uint32_t timeoutMs);
    void waitPop(WriteJob& job);
    // Waits at most timeoutMs until at least `count` jobs are queued, taking
    // none: a consumer woken once for a batch instead of once per job. One
    // thread at a time may wait so. False on time-out.
    bool waitForCount(uint32_t count, uint32_t timeoutMs);

    // Makes at most 16 slots usable by withholding free-slot counts. Call only
    // while the queue is empty and no producer waits.
    void limitCapacity();

    uint32_t getCapacity() const { return m_capacity; }
    uint32_t getWithheld() const { return m_withheld; }

private:
    void store(WriteJob&& job);
    void take(WriteJob& job);

    const uint32_t m_capacity;
    std::vector<WriteJob> m_slots;
    uint32_t m_readIndex = 0;
    uint32_t m_writeIndex = 0;
    CriticalSection m_lock;
    Semaphore m_free;
    Semaphore m_filled;
    uint32_t m_withheld = 0;
    std::atomic<uint32_t> m_count{0};
    // The count waitForCount waits for (0: nobody waits), and its wake-up.
    std::atomic<uint32_t> m_countWanted{0};
    std::mutex m_countLock;
    std::condition_variable m_countReached;
};

}  // namespace KX
