#pragma once
// The thread that copies accepted finds out of the block cache into the
// application's FileWriter objects while the pass goes on analysing.
//
// The pass thread queues jobs (queueJob / tryQueueJob) and takes finished ones
// back (takeCompletedJob); it alone changes the outstanding count. The writer
// thread reads each job's runs through its own view of the cache, in windows of a
// quarter segment, and ends every job with one FileWriter::finish,
// keepPartial or discard (a discard follows a finish or keepPartial that
// failed; the job then comes back canceled). A job whose copy met unreadable
// blocks, whose runs are shorter than its file, or whose find the pass marked
// partial ends with keepPartial and comes back canceled, its find marked
// partial with the count of unreadable blocks. cancel() may come from any thread: from then on queued
// jobs are not read and a job being written stops after its current window;
// each keeps what was written of it (nothing, for one not begun) as partial,
// its find marked partial and scan-canceled. The cancel flag is never
// cleared: one writer thread per pass.
//
// Held finds: once holdPartialFinds() was called, a job whose copy met unreadable
// blocks, or whose find was cut where blocks were not read (and has a Recheck),
// and whose writer can write again (FileWriter::canWriteAt), is held back
// instead of ending, so that blocks read at a later try of
// the medium can still be written into it (patchHeld, from any one thread at a
// time). releaseHeld() (or a cancel, or the stop) ends every held job with
// keepPartial, or finish when every one of its unreadable blocks was written
// since and nothing else made it partial. A find whose content was checked
// with zeros there is checked again once they are all written (recheckHeld,
// with the job's Recheck), and is whole only when that check proves it (else
// partial with the cut it gives, or readAfterCheck where it could not be
// made); one that check ends sooner is cut there (FileWriter::truncate), one it
// proves whole further on gets the bytes after its copy (FileWriter::write),
// unless one of them was not read. It comes back like any other job.
//
// The cache is not owned and must outlive the thread. The thread starts in the
// constructor; the owner stops it with stop() once nothing is outstanding, and
// deletes it before the cache.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "JobQueue.h"
#include "framework/CriticalSection.h"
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
    // Held finds keep their files open: past this many, a find ends at once.
    static constexpr uint32_t maxHeld = 256;

    // `readableEnd` answers the byte offset from which the medium failed
    // (UINT64_MAX while it has not); any thread may call it. A job that needs
    // bytes from there on ends canceled: the cache holds only zeros there.
    explicit WriterThread(DeviceUtils::BlockReaderCache& cache, std::function<uint64_t()> readableEnd = {});
    ~WriterThread() override;

    // Waits without limit for an input slot. `recheck`: see recheckHeld.
    void queueJob(std::vector<WriteRun> runs, std::unique_ptr<RecoverableFile> file,
                  FileWriter* writer, Recheck recheck = {});
    // Waits at most 100 ms for an input slot. On false the find and the writer stay
    // with the caller (`file` is left untouched).
    bool tryQueueJob(const std::vector<WriteRun>& runs, std::unique_ptr<RecoverableFile>& file,
                     FileWriter* writer, const Recheck& recheck = {});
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

    void holdPartialFinds() { m_hold.store(true); }
    // Jobs held now; any thread.
    uint32_t getHeldCount() const { return m_heldCount.load(); }
    // Jobs queued or being written, not held (the pass thread).
    uint32_t getActiveCount() const { return m_outstanding - std::min(m_outstanding, getHeldCount()); }
    // Whether a held job met unreadable blocks in [firstBlock, endBlock).
    bool holdsBlocksIn(uint64_t firstBlock, uint64_t endBlock) const;
    // Writes `block`, read at last, wherever a held job has zeros for it.
    void patchHeld(uint64_t block, const uint8_t* data);
    // Checks again, through `medium`, each held find with a Recheck whose
    // unreadable blocks were all written since; the judgement decides how it
    // ends. On the pass thread, once no block is patched any more; stops
    // once `stopped` answers true.
    void recheckHeld(DeviceUtils::BlockReaderCacheView& medium, const std::function<bool()>& stopped);
    // Ends the held jobs (on the writer thread); no job is held from now on.
    void releaseHeld();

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
    // Ends the job with one call on its writer and hands it back.
    void end(WriteJob&& job);
    void endHeld();
    // Writes the bytes from the end of the job's copy to the size its check
    // proved; false, and the copy as it was, where one was not read or not
    // written.
    bool growHeld(DeviceUtils::BlockReaderCacheView& medium, WriteJob& job);

    DeviceUtils::BlockReaderCache& m_cache;
    std::function<uint64_t()> m_readableEnd;
    JobQueue m_input{inputCapacity};
    JobQueue m_completions{completionCapacity};
    uint32_t m_outstanding = 0;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_release{false};
    mutable CriticalSection m_heldLock;
    std::vector<WriteJob> m_held;
    std::atomic<uint32_t> m_heldCount{0};
};

}  // namespace KX
