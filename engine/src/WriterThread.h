#pragma once
// The thread that copies accepted finds out of the block cache into the
// application's FileWriter objects while the pass goes on analysing.
//
// The pass thread queues jobs (queueJob / tryQueueJob) and takes finished ones
// back (takeCompletedJob); it alone changes the outstanding count. The writer
// thread reads each job's runs through its own view of the cache, in windows of a
// quarter segment, and ends every job with exactly one FileWriter::finish,
// keepPartial or discard. A job whose copy met unreadable blocks, whose runs
// are shorter than its file, or whose find the pass marked partial ends with
// keepPartial and comes back canceled, its find marked partial with the count of
// unreadable blocks. cancel() may come from any thread: from then on queued
// jobs are discarded without reading and a job being written stops after its
// current window. The cancel flag is never cleared: one writer thread per pass.
//
// The cache is not owned and must outlive the thread. The thread starts in the
// constructor; the owner stops it with stop() once nothing is outstanding, and
// deletes it before the cache.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "JobQueue.h"
#include "framework/Thread.h"

namespace DeviceUtils {
class BlockReaderCache;
class BlockReaderCacheView;
}  // namespace DeviceUtils

namespace KX {

class WriterThread : public Threads::Thread {
public:
    static constexpr uint32_t inputCapacity = 1024;
    static constexpr uint32_t completionCapacity = 128;
    static constexpr uint32_t popTimeoutMs = 100;

    // `readableEnd` answers the byte offset from which the medium failed
    // (UINT64_MAX while it has not); any thread may call it. A job that needs
    // bytes from there on ends canceled: the cache holds only zeros there.
    explicit WriterThread(DeviceUtils::BlockReaderCache& cache, std::function<uint64_t()> readableEnd = {});
    ~WriterThread() override;

    // Waits without limit for an input slot.
    void queueJob(std::vector<WriteRun> runs, std::unique_ptr<RecoverableFile> file,
                  FileWriter* writer);
    // Waits at most 100 ms for an input slot. On false the find and the writer stay
    // with the caller (`file` is left untouched).
    bool tryQueueJob(const std::vector<WriteRun>& runs, std::unique_ptr<RecoverableFile>& file,
                     FileWriter* writer);
    // A finished job, waiting up to `timeoutMs` for one; false when none came.
    // The writer goes back to the caller, the find is handed over in `file`;
    // `canceled` also for a partial find.
    bool takeCompletedJob(std::unique_ptr<RecoverableFile>& file, FileWriter*& writer,
                          bool& canceled, uint32_t timeoutMs = 0);

    // Waits at most `timeoutMs` until `count` finished jobs are there to take
    // (the pass thread alone); false on time-out.
    bool waitForCompletedJobs(uint32_t count, uint32_t timeoutMs) {
        return m_completions.waitForCount(count, timeoutMs);
    }

    void cancel();
    // Requests the stop, wakes the thread if it waits for a job, and joins it.
    void stop();
    bool isCanceled() const { return m_cancel.load(); }
    void limitInputQueue();
    uint32_t getOutstandingCount() const { return m_outstanding; }

protected:
    int32_t run() override;

private:
    void writeJob(DeviceUtils::BlockReaderCacheView& view, WriteJob& job);
    void copyRuns(DeviceUtils::BlockReaderCacheView& view, WriteJob& job, uint64_t& copied);
    void complete(WriteJob&& job);

    DeviceUtils::BlockReaderCache& m_cache;
    std::function<uint64_t()> m_readableEnd;
    JobQueue m_input{inputCapacity};
    JobQueue m_completions{completionCapacity};
    uint32_t m_outstanding = 0;
    std::atomic<bool> m_cancel{false};
};

}  // namespace KX
