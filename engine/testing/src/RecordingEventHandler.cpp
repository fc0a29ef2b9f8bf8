/*
 * Records what the engine reports and replies with answers the test chose beforehand. A
 * recoverable file becomes a find, gets a writer from the factory if accepted, and is later
 * matched by that writer when its recovery completes or is canceled. One lock guards the records,
 * answers and callbacks, so a test can change or inspect them while the engine runs on another
 * thread; the record getters return copies for the same reason.
 */
#include "enginetesting/RecordingEventHandler.h"

#include <algorithm>

#include <mutex>

#include "engine/RecoverableFile.h"
#include "enginetesting/RecordingFileWriter.h"

namespace EngineTesting {

RecordingEventHandler::RecordingEventHandler()
    : m_factory([](const KX::RecoverableFile&) { return new RecordingFileWriter(); }) {}

RecordingEventHandler::~RecordingEventHandler() = default;

void RecordingEventHandler::setProgressAnswer(bool answer) {
    std::lock_guard lock(m_lock);
    m_progressAnswer = answer;
}

void RecordingEventHandler::setDefectAnswer(bool answer) {
    std::lock_guard lock(m_lock);
    m_defectAnswer = answer;
}

void RecordingEventHandler::setBlocksReadAnswer(bool answer) {
    std::lock_guard lock(m_lock);
    m_blocksReadAnswer = answer;
}

void RecordingEventHandler::setRecoverableAnswer(bool answer) {
    std::lock_guard lock(m_lock);
    m_recoverableAnswer = answer;
}

void RecordingEventHandler::setCompletionAnswer(bool answer) {
    std::lock_guard lock(m_lock);
    m_completionAnswer = answer;
}

// An empty factory is allowed: files are then recorded as not accepted and no writer is set,
// though the engine still gets the configured answer.
void RecordingEventHandler::setWriterFactory(
    std::function<KX::FileWriter*(const KX::RecoverableFile&)> factory) {
    std::lock_guard lock(m_lock);
    m_factory = std::move(factory);
}

void RecordingEventHandler::setOnBlocksRead(std::function<void(uint64_t, uint32_t)> hook) {
    std::lock_guard lock(m_lock);
    m_onBlocksRead = std::move(hook);
}

bool RecordingEventHandler::handleProgress(uint64_t position, uint64_t total, uint64_t currentRate,
                                           uint64_t averageRate) {
    std::lock_guard lock(m_lock);
    m_progress.push_back({position, total, currentRate, averageRate});
    return m_progressAnswer;
}

bool RecordingEventHandler::handleDefect(uint64_t firstBlock, uint32_t blockCount) {
    std::lock_guard lock(m_lock);
    m_defects.push_back({firstBlock, blockCount});
    return m_defectAnswer;
}

void RecordingEventHandler::handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst,
                                                        uint64_t leftCount, uint64_t /*elapsedMs*/) {
    std::lock_guard lock(m_lock);
    // Stores the furthest block end reported as read before this retry, so a test can tell whether
    // the retry came before or after the rest of the medium. Reads of 0 to 63 and 64 to 127 give
    // 128; no reads give 0.
    uint64_t readUpTo = 0;
    for (const BlockEvent& read : m_blocksRead) readUpTo = std::max(readUpTo, read.firstBlock + read.blockCount);
    m_retried.push_back({firstBlock, blockCount, leftFirst, leftCount, readUpTo});
}

std::vector<RecordingEventHandler::Retried> RecordingEventHandler::getRetried() const {
    std::lock_guard lock(m_lock);
    return m_retried;
}

bool RecordingEventHandler::handleBlocksRead(uint64_t firstBlock, uint32_t blockCount) {
    std::function<void(uint64_t, uint32_t)> hook;
    bool answer;
    {
        std::lock_guard lock(m_lock);
        m_blocksRead.push_back({firstBlock, blockCount});
        hook = m_onBlocksRead;
        // The answer is taken before the hook runs, so a hook that changes it affects the next
        // report, not this one.
        answer = m_blocksReadAnswer;
    }
    // Outside the lock: the hook may block or call back into the engine.
    if (hook) hook(firstBlock, blockCount);
    return answer;
}

bool RecordingEventHandler::handleFileRecoverable(const KX::RecoverableFile& file,
                                                  KX::FileWriter*& writer) {
    std::lock_guard lock(m_lock);
    // Null names and paths are stored as empty strings. The last three values are the accepted
    // flag, the outcome and the writer, which stay as they are when no writer is made.
    Find find{file.isContentFind(),
              file.getName() ? file.getName() : "",
              file.getFileSystemName() ? file.getFileSystemName() : "",
              file.getPath() ? file.getPath() : "",
              file.isDeleted(),
              file.getSize(),
              file.getFileType(),
              false,
              0,
              nullptr};
    // When the answer is no, the caller's writer pointer is left untouched. The factory is called
    // with the lock held, unlike the hook for blocks read.
    if (m_recoverableAnswer && m_factory) {
        writer = m_factory(file);
        find.accepted = writer != nullptr;
        // Null when the factory made some other kind of writer; the find still counts as accepted.
        find.writer = dynamic_cast<const RecordingFileWriter*>(writer);
    }
    m_finds.push_back(find);
    return m_recoverableAnswer;
}

// Call with the lock held, and drop the result before releasing it: the pointer leads into the
// list of finds, which a new find can reallocate. Finds that already have an outcome are passed
// over, so a result is not overwritten by a later report.
RecordingEventHandler::Find* RecordingEventHandler::findByWriter(KX::FileWriter* writer) {
    for (Find& find : m_finds)
        if (find.accepted && find.outcome == 0 &&
            find.writer == dynamic_cast<const RecordingFileWriter*>(writer))
            return &find;
    return nullptr;
}

bool RecordingEventHandler::handleFileRecoveryCompleted(const KX::RecoverableFile& file,
                                                        KX::FileWriter* writer) {
    std::lock_guard lock(m_lock);
    if (Find* find = findByWriter(writer)) {
        find->outcome = 1;
        // Replaces the size noted when the file was found with the one known at the end of
        // recovery.
        find->size = file.getSize();
        find->partial = file.isPartial();
        find->defectCount = file.getDefectCount();
        find->cut = file.getCut();
        find->scanCanceled = file.isScanCanceled();
    }
    // The writer is kept even if no find matched it.
    m_returned.emplace_back(writer);
    return m_completionAnswer;
}

bool RecordingEventHandler::handleFileRecoveryCanceled(const KX::RecoverableFile& file,
                                                       KX::FileWriter* writer) {
    std::lock_guard lock(m_lock);
    if (Find* find = findByWriter(writer)) {
        // Outcome 0 means still open, 1 completed and 2 canceled. Both endings give the same
        // configured completion answer.
        find->outcome = 2;
        find->size = file.getSize();
        find->partial = file.isPartial();
        find->defectCount = file.getDefectCount();
        find->cut = file.getCut();
        find->scanCanceled = file.isScanCanceled();
    }
    m_returned.emplace_back(writer);
    return m_completionAnswer;
}

std::vector<RecordingEventHandler::BlockEvent> RecordingEventHandler::getDefects() const {
    std::lock_guard lock(m_lock);
    return m_defects;
}

std::vector<RecordingEventHandler::BlockEvent> RecordingEventHandler::getBlocksRead() const {
    std::lock_guard lock(m_lock);
    return m_blocksRead;
}

std::vector<RecordingEventHandler::Progress> RecordingEventHandler::getProgress() const {
    std::lock_guard lock(m_lock);
    return m_progress;
}

std::vector<RecordingEventHandler::Find> RecordingEventHandler::getFinds() const {
    std::lock_guard lock(m_lock);
    return m_finds;
}

// Counts accepted files whose writer has come back through neither completion nor cancellation; 0
// after a run means that each was handed back.
size_t RecordingEventHandler::getOutstandingWriterCount() const {
    std::lock_guard lock(m_lock);
    size_t n = 0;
    for (const Find& find : m_finds)
        if (find.accepted && find.outcome == 0) ++n;
    return n;
}

}  // namespace EngineTesting
