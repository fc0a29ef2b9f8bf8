#include "WriterThread.h"

#include <algorithm>
#include <mutex>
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
                            FileWriter* writer, Recheck recheck) {
    ++m_outstanding;
    WriteJob job;
    job.runs = std::move(runs);
    job.file = std::move(file);
    job.writer = writer;
    job.recheck = std::move(recheck);
    m_input.push(std::move(job));
}

bool WriterThread::tryQueueJob(const std::vector<WriteRun>& runs,
                               std::unique_ptr<RecoverableFile>& file, FileWriter* writer, const Recheck& recheck) {
    WriteJob job;
    job.runs = runs;
    job.file = std::move(file);
    job.writer = writer;
    job.recheck = recheck;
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

void WriterThread::writeJob(DeviceUtils::BlockReaderCacheView& view, WriteJob& job) {
    uint64_t copied = 0;
    copyRuns(view, job, copied);
    if (job.canceled || job.aborted || !job.file) return;
    // Runs shorter than the file, or a find the pass already knew to be cut:
    // the data is all written, but not whole. Unreadable blocks (zeros) make it
    // partial too, unless they are all written later (see end()).
    job.shortCopy = copied < job.file->getSize();
    if (job.shortCopy || job.file->isPartial()) job.partial = true;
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
            const uint64_t defectsBefore = view.getDefectiveBlocksServed();
            view.clearServedDefects();
            const uint8_t* data = view.getData(start, uint32_t(length));
            // Reads abandoned by the cancel answer null: what was written stays.
            if (!data && m_cancel.load()) {
                job.aborted = true;
                break;
            }
            // Checked after the read: a failing read reports the medium's failure
            // before its zero-filled segment is handed out.
            const bool pastFailure = m_readableEnd && start + length > m_readableEnd();
            if (!data || pastFailure || !job.writer->write(data, uint32_t(length))) {
                job.canceled = true;
                break;
            }
            if (const uint64_t served = view.getDefectiveBlocksServed() - defectsBefore) {
                job.defects += served;
                const auto& record = view.getServedDefects();
                for (size_t i = 0; i < record.count; ++i) {
                    const uint64_t lo = std::max(record.ranges[i].first * blockSize, start);
                    const uint64_t hi = std::min(record.ranges[i].end * blockSize, start + length);
                    if (lo < hi) job.zeros.push_back({lo, copied + (lo - start), hi - lo});
                }
            }
            start += length;
            copied += length;
            if (isStopRequested() || m_cancel.load()) {
                KX_LOG(Log::llDebug) << getName() << " cancel detected";
                if (start < end || &run != &job.runs.back()) job.aborted = true;
                break;
            }
        }
    }
}

bool WriterThread::holdsBlocksIn(uint64_t firstBlock, uint64_t endBlock) const {
    const uint64_t blockSize = m_cache.getBlockSize();
    std::lock_guard lock(m_heldLock);
    for (const WriteJob& job : m_held)
        for (const WriteJob::ZeroSpan& span : job.zeros)
            if (span.offset < endBlock * blockSize && firstBlock * blockSize < span.offset + span.length) return true;
    return false;
}

void WriterThread::patchHeld(uint64_t block, const uint8_t* data) {
    const uint64_t blockSize = m_cache.getBlockSize();
    const uint64_t begin = block * blockSize;
    std::lock_guard lock(m_heldLock);
    for (WriteJob& job : m_held) {
        if (job.patched.count(block)) continue;
        // A block may lie in two spans (the end of one run, the start of the
        // next): it counts as written once every part of it is.
        uint64_t serves = 0;
        bool written = true;
        for (const WriteJob::ZeroSpan& span : job.zeros) {
            const uint64_t lo = std::max(begin, span.offset);
            const uint64_t hi = std::min(begin + blockSize, span.offset + span.length);
            if (lo >= hi) continue;
            ++serves;
            if (!job.writer->writeAt(span.fileOffset + (lo - span.offset), data + (lo - begin), uint32_t(hi - lo)))
                written = false;
        }
        if (serves > 0 && written) {
            job.patched.insert(block);
            job.patchedServes += serves;
        }
    }
}

void WriterThread::recheckHeld(DeviceUtils::BlockReaderCacheView& medium, const std::function<bool()>& stopped) {
    std::lock_guard lock(m_heldLock);
    for (WriteJob& job : m_held) {
        if (stopped()) return;
        if (!job.recheck || job.rechecked || job.shortCopy || job.patchedServes < job.defects) continue;
        job.recheckedSize = job.file->getSize();
        job.rechecked = job.recheck(medium, job.recheckedCut, job.recheckedSize);
        if (job.rechecked && job.recheckedSize > job.file->getSize()) job.rechecked = growHeld(medium, job);
    }
}

bool WriterThread::growHeld(DeviceUtils::BlockReaderCacheView& medium, WriteJob& job) {
    const uint64_t size = job.file->getSize();
    if (!job.writer || !job.writer->canWriteAt() || job.runs.empty()) return false;
    // The bytes after the copy, copied as any run is.
    WriteJob tail;
    tail.runs = {{job.runs.back().offset + job.runs.back().length, job.recheckedSize - size}};
    tail.writer = job.writer;
    uint64_t copied = 0;
    copyRuns(medium, tail, copied);
    if (tail.canceled || tail.aborted || tail.defects > 0 || copied != tail.runs.front().length) {
        KX_LOG(Log::llInfo) << "A find of " << size << " bytes, proven whole at " << job.recheckedSize
                            << " bytes once checked again, could not be given the bytes after it";
        job.writer->truncate(size);
        return false;
    }
    job.runs.back().length += copied;
    job.grown = true;
    return true;
}

void WriterThread::releaseHeld() {
    m_release.store(true);
    WriteJob wake;
    m_input.tryPush(wake);
}

void WriterThread::complete(WriteJob&& job) { m_completions.push(std::move(job)); }

void WriterThread::end(WriteJob&& job) {
    if (job.aborted && !job.canceled && job.file) {
        // Cut off by the cancel: partial, whatever its copy met.
        job.file->markPartial(job.defects - std::min(job.defects, job.patchedServes));
        job.file->markScanCanceled();
        job.partial = true;
    } else if (!job.canceled && job.file) {
        // Unreadable blocks not written since keep the find partial.
        const uint64_t left = job.defects - std::min(job.defects, job.patchedServes);
        // Its zeros may have sized it past its end; the bytes after go.
        const bool rechecked = job.rechecked && left == 0 &&
                               (job.recheckedSize == job.file->getSize() || job.grown ||
                                (job.writer && job.writer->truncate(job.recheckedSize)));
        if (rechecked) {
            // Checked again with every byte read: that check alone decides.
            if (job.recheckedSize != job.file->getSize())
                KX_LOG(Log::llInfo) << "A find of " << job.file->getSize() << " bytes ends at "
                                    << job.recheckedSize << " once checked again";
            job.file->resize(job.recheckedSize);
            job.file->rejudge(job.recheckedCut);
            job.partial = job.recheckedCut != RecoverableFileImpl::Cut::none;
        } else if (left > 0 || job.partial) {
            job.file->markPartial(left);
            job.partial = true;
        } else if (job.defects > 0 && job.file->isJudgedByContent()) {
            // Its content was judged with zeros where these bytes are now,
            // and could not be judged again.
            job.file->markCut(RecoverableFileImpl::Cut::readAfterCheck);
            job.partial = true;
        }
    }
    if (job.writer) {
        const bool kept = !job.canceled && (job.partial ? job.writer->keepPartial() : job.writer->finish());
        if (!kept) {
            if (!job.canceled)
                KX_LOG(Log::llError) << "A find of " << (job.file ? job.file->getSize() : 0)
                                     << " bytes was not kept: its output could not be completed";
            job.canceled = true;
            job.writer->discard();
        }
    }
    complete(std::move(job));
}

void WriterThread::endHeld() {
    // Taken out first: handing a job back may wait for the pass thread, which
    // may be waiting for a patch under the lock.
    std::vector<WriteJob> held;
    {
        std::lock_guard lock(m_heldLock);
        held.swap(m_held);
        m_heldCount.store(0);
    }
    for (WriteJob& job : held) end(std::move(job));
}

int32_t WriterThread::run() {
    DeviceUtils::BlockReaderCacheView view(m_cache);
    while (!isStopRequested()) {
        if (m_release.load() || m_cancel.load()) endHeld();
        WriteJob job;
        if (!m_input.pop(job, popTimeoutMs) || isWakeUp(job)) continue;
        if (m_cancel.load()) {
            job.aborted = true;
        } else {
            writeJob(view, job);
        }
        // A find cut where blocks were not read waits too: read at the later
        // try, they may carry it on.
        const bool cutAtUnread = job.file && job.recheck && job.file->getCut() == RecoverableFileImpl::Cut::unreadable;
        if (!job.canceled && !job.aborted && (job.defects > 0 || cutAtUnread) && job.writer && job.writer->canWriteAt() &&
            m_hold.load() && !m_release.load() && !m_cancel.load() && m_heldCount.load() < maxHeld) {
            std::lock_guard lock(m_heldLock);
            m_held.push_back(std::move(job));
            m_heldCount.store(uint32_t(m_held.size()));
            continue;
        }
        end(std::move(job));
    }
    endHeld();
    // Nothing should be left (the owner drains before stopping), but whatever is
    // still queued goes back canceled, with its discard, so no writer is lost.
    WriteJob job;
    while (m_input.pop(job, 0)) {
        if (isWakeUp(job)) continue;
        job.canceled = true;
        end(std::move(job));
        job = WriteJob();
    }
    return 0;
}

}  // namespace KX
