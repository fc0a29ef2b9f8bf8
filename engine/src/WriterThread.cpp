#include "WriterThread.h"

#include <algorithm>
#include <utility>

#include "engine/BlockReaderCache.h"
#include "engine/BlockReaderCacheView.h"
#include "engine/FileWriter.h"
#include "framework/LogEntry.h"

namespace KX {

WriterThread::WriterThread(DeviceUtils::BlockReaderCache& cache, std::function<uint64_t()> readableEnd)
    : m_cache(cache), m_readableEnd(std::move(readableEnd)) {
    setName("WriterThread");
    start();
    // Again now that the system thread exists, so that it carries the name too.
    // Named here, not in run(): cancel() reads the name from other threads.
    setName("WriterThread");
}

WriterThread::~WriterThread() {
    // run() belongs to this object: end it before the queues go.
    stop();
}

void WriterThread::stop() {
    requestStop();
    // A job without find and writer only wakes the thread from its wait for
    // input, so that it notices the stop at once.
    WriteJob wake;
    m_input.tryPush(wake);
    wait();
}

namespace {
bool isWakeUp(const WriteJob& job) { return !job.file && !job.writer; }
}  // namespace

void WriterThread::queueJob(std::vector<WriteRun> runs, std::unique_ptr<RecoverableFile> file,
                            FileWriter* writer) {
    ++m_outstanding;
    WriteJob job;
    job.runs = std::move(runs);
    job.file = std::move(file);
    job.writer = writer;
    m_input.push(std::move(job));
}

bool WriterThread::tryQueueJob(const std::vector<WriteRun>& runs,
                               std::unique_ptr<RecoverableFile>& file, FileWriter* writer) {
    WriteJob job;
    job.runs = runs;
    job.file = std::move(file);
    job.writer = writer;
    if (!m_input.tryPush(job)) {
        file = std::move(job.file);
        return false;
    }
    ++m_outstanding;
    return true;
}

bool WriterThread::takeCompletedJob(std::unique_ptr<RecoverableFile>& file, FileWriter*& writer,
                                    bool& canceled, uint32_t timeoutMs) {
    WriteJob job;
    if (!m_completions.pop(job, timeoutMs)) return false;
    if (m_outstanding > 0) --m_outstanding;
    file = std::move(job.file);
    writer = job.writer;
    canceled = job.canceled || job.partial;
    return true;
}

void WriterThread::cancel() {
    KX_LOG(Log::llDebug) << getName() << " cancel issued";
    m_cancel.store(true);
}

void WriterThread::limitInputQueue() { m_input.limitCapacity(); }

void WriterThread::complete(WriteJob&& job) { m_completions.push(std::move(job)); }

void WriterThread::writeJob(DeviceUtils::BlockReaderCacheView& view, WriteJob& job) {
    const uint64_t defectsBefore = view.getDefectiveBlocksServed();
    uint64_t copied = 0;
    copyRuns(view, job, copied);
    if (job.canceled || !job.file) return;
    // Zeros in place of unreadable blocks, runs shorter than the file, or a find
    // the pass already knew to be cut: the data is all written, but not whole.
    const uint64_t defects = view.getDefectiveBlocksServed() - defectsBefore;
    if (defects > 0 || copied < job.file->getSize() || job.file->isPartial()) {
        job.file->markPartial(defects);
        job.partial = true;
    }
}

void WriterThread::copyRuns(DeviceUtils::BlockReaderCacheView& view, WriteJob& job, uint64_t& copied) {
    const uint64_t segmentSize = m_cache.getSegmentSize();
    const uint64_t window = std::max<uint64_t>(view.getMaxDataLength() / 4, 1);
    const uint64_t blockSize = std::max<uint32_t>(view.getBlockSize(), 1);
    for (const WriteRun& run : job.runs) {
        uint64_t start = run.offset;
        const uint64_t end = run.offset + run.length;
        while (start < end) {
            const uint64_t segments = (end - start + segmentSize - 1) / segmentSize;
            view.setReadAheadSegments(uint32_t(std::min<uint64_t>(
                segments, DeviceUtils::BlockReaderCacheView::maxReadAheadSegments)));
            uint64_t length = std::min(window, end - start);
            // A read ends on a block border (all but the run's last), so that
            // an unreadable block is never served, and counted, twice.
            const uint64_t over = (start + length) % blockSize;
            if (start + length < end && length > over) length -= over;
            const uint8_t* data = view.getData(start, uint32_t(length));
            // Checked after the read: a failing read reports the medium's failure
            // before its zero-filled segment is handed out.
            const bool pastFailure = m_readableEnd && start + length > m_readableEnd();
            if (!data || pastFailure || !job.writer->write(data, uint32_t(length))) {
                job.canceled = true;
                break;
            }
            start += length;
            copied += length;
            if (isStopRequested() || m_cancel.load()) {
                KX_LOG(Log::llDebug) << getName() << " cancel detected";
                job.canceled = true;
                break;
            }
        }
    }
}

int32_t WriterThread::run() {
    DeviceUtils::BlockReaderCacheView view(m_cache);
    while (!isStopRequested()) {
        WriteJob job;
        if (!m_input.pop(job, popTimeoutMs) || isWakeUp(job)) continue;
        if (m_cancel.load()) {
            job.canceled = true;
        } else {
            writeJob(view, job);
        }
        if (job.writer) {
            if (job.canceled)
                job.writer->discard();
            else if (job.partial)
                job.writer->keepPartial();
            else
                job.writer->finish();
        }
        complete(std::move(job));
    }
    // Nothing should be left (the owner drains before stopping), but whatever is
    // still queued goes back canceled, with its discard, so no writer is lost.
    WriteJob job;
    while (m_input.pop(job, 0)) {
        if (isWakeUp(job)) continue;
        job.canceled = true;
        if (job.writer) job.writer->discard();
        complete(std::move(job));
        job = WriteJob();
    }
    return 0;
}

}  // namespace KX
