/*
 * Runs one recovery on a thread of its own and turns the engine's callbacks into events and
 * figures for other threads. run() looks up the source and stays inside the engine until the pass
 * ends; meanwhile the handle methods pass finds to a relay, which feeds the ring that popEvent()
 * empties. Figures are shared under the state lock, pause flags under the pause lock. A pause
 * works by holding a callback, so the engine waits inside it, and a callback returns false once a
 * stop is requested.
 */
#include "recovery-app/ScanThread.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "engine/Kestrix.h"
#include "engine/RecoverableFile.h"
#include "framework/File.h"
#include "framework/Log.h"
#include "recovery-app/DamageReason.h"
#include "recovery-app/FileWriter.h"
#include "recovery-app/WorkDirectories.h"

namespace KXApp {

ScanThread::ScanThread(KX::Kestrix& engine, std::string sourceName, WorkDirectories& workDirectories,
                       std::function<void()> ended)
    : m_engine(engine), m_sourceName(std::move(sourceName)), m_workDirectories(workDirectories),
      m_ended(std::move(ended)) {
    // Started last, when the members that run() reads are set.
    start();
}

ScanThread::~ScanThread() {
    // run() is ours: it must end before any member goes. A handler may wait
    // on a pause or on a full ring, so both are released here; a pass still
    // finishing its finds is aborted (a second cancel).
    requestStop();
    if (m_engine.cancel() == resOK) m_engine.cancel();
    {
        std::lock_guard<CriticalSection> guard(m_pauseLock);
        m_userPause = m_outOfSpacePause = m_accessDeniedPause = m_noWorkPlacePause = false;
    }
    while (isRunning()) popEvent(50);
    wait();
}

int32_t ScanThread::run() {
    setName("ScanThread");
    const ResultCode result = recover();
    {
        std::lock_guard<CriticalSection> guard(m_stateLock);
        m_result = result;
    }
    // Set after the result is stored and before the callback, so whoever is told of the end can
    // read the final result. The callback runs on this thread, not on its creator's.
    m_ending.store(true);
    if (m_ended) m_ended();
    return 0;
}

// The name is tried as a volume, then as a device, then as an image; the first match wins.
ResultCode ScanThread::recover() {
    const char* name = m_sourceName.c_str();
    m_source = m_engine.findVolume(name);
    if (!m_source) m_source = m_engine.findDevice(name);
    if (!m_source) m_source = m_engine.findImage(name);
    if (!m_source) {
        KX_LOG(Log::llDebug) << "No source named " << m_sourceName;
        return resNotFound;
    }
    // Must exist before the handler is set, because the callbacks use it without a test.
    m_relay = std::make_unique<ScanEventRelay>(m_events);
    m_engine.setEventHandler(this);
    const ResultCode result = m_engine.recover(m_source);
    // No more callbacks may come in once the relay is being finished.
    m_engine.setEventHandler(nullptr);
    // Every event is in the ring before the thread counts as ended.
    m_relay->finish();
    return result;
}

ResultCode ScanThread::getResult() const { return readState(m_result); }
float ScanThread::getProgress() const { return readState(m_progress); }
uint64_t ScanThread::getCurrentRate() const { return readState(m_currentRate); }
uint64_t ScanThread::getAverageRate() const { return readState(m_averageRate); }
uint64_t ScanThread::getLastBlockRead() const { return readState(m_lastBlockRead); }
uint64_t ScanThread::getErrorBlockCount() const { return readState(m_errorBlockCount); }
UnreadableAreaTally ScanThread::getUnreadableAreas() const {
    std::lock_guard<CriticalSection> guard(m_stateLock);
    UnreadableAreaTally tally = m_unreadableAreas;
    // The overlap is worked out on request and added to the copy only. Unreadable blocks 100 to
    // 200 and not asked blocks 150 to 300, ends excluded, add 50.
    for (const auto& [first, end] : m_unreadableRuns.common(m_notAskedRuns)) tally.notAskedBlocks += end - first;
    return tally;
}
uint64_t ScanThread::getFindsNotOffered() const { return readState(m_findsNotOffered); }

// The caller must hold m_pauseLock. A stop request overrides the flags, so callbacks held by a
// pause come free.
bool ScanThread::pausedLocked() const {
    return !isStopRequested() && (m_userPause || m_outOfSpacePause || m_accessDeniedPause || m_noWorkPlacePause);
}

bool ScanThread::isPaused() const {
    std::lock_guard<CriticalSection> guard(m_pauseLock);
    return pausedLocked();
}

bool ScanThread::isOutOfSpace() const {
    std::lock_guard<CriticalSection> guard(m_pauseLock);
    return m_outOfSpacePause;
}

bool ScanThread::isAccessDenied() const {
    std::lock_guard<CriticalSection> guard(m_pauseLock);
    return m_accessDeniedPause;
}

bool ScanThread::hasNoWorkPlace() const {
    std::lock_guard<CriticalSection> guard(m_pauseLock);
    return m_noWorkPlacePause;
}

void ScanThread::pause() {
    std::lock_guard<CriticalSection> guard(m_pauseLock);
    m_userPause = true;
}

// Clears the causes found by the scan as well as the user's pause. If the cause persists, the next
// try to create a work file sets its flag again.
void ScanThread::resume() {
    std::lock_guard<CriticalSection> guard(m_pauseLock);
    m_userPause = m_outOfSpacePause = m_accessDeniedPause = m_noWorkPlacePause = false;
}

// Softer than the stop in the destructor: finds already taken may still be finished, and
// m_cancelled makes only those without a place for their file give up.
void ScanThread::cancel() {
    m_cancelled = true;
    m_engine.cancel();
}

std::unique_ptr<ScanThreadEvent> ScanThread::popEvent(int32_t timeoutMs) { return m_events.pop(timeoutMs); }

// Looks again every 100 ms and holds no lock while sleeping, so resume() can get in.
void ScanThread::waitWhilePaused() {
    while (isPaused()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

bool ScanThread::handleProgress(uint64_t position, uint64_t total, uint64_t currentRate, uint64_t averageRate) {
    waitWhilePaused();
    {
        std::lock_guard<CriticalSection> guard(m_stateLock);
        // A total of zero gives 0 instead of a division by zero; position 50 of 200 gives 0.25.
        m_progress = total == 0 ? 0.0f : static_cast<float>(static_cast<double>(position) / static_cast<double>(total));
        m_currentRate = currentRate;
        m_averageRate = averageRate;
    }
    return !isStopRequested();
}

bool ScanThread::handleDefect(uint64_t firstBlock, uint32_t blockCount) {
    waitWhilePaused();
    {
        std::lock_guard<CriticalSection> guard(m_stateLock);
        // A block told again (past where the medium stopped answering) counts once.
        m_errorBlockCount += m_unreadableRuns.add(firstBlock, blockCount);
    }
    return !isStopRequested();
}

void ScanThread::handleUnreadableArea(uint64_t firstBlock, uint64_t blockCount, uint64_t elapsedMs) {
    std::lock_guard<CriticalSection> guard(m_stateLock);
    m_unreadableAreas.add(blockCount, elapsedMs);
    // An area reported here was tried after all, so it no longer counts as not asked.
    m_notAskedRuns.remove(firstBlock, blockCount);
}

void ScanThread::handleBlocksNotAsked(uint64_t firstBlock, uint64_t blockCount) {
    std::lock_guard<CriticalSection> guard(m_stateLock);
    m_notAskedRuns.add(firstBlock, blockCount);
}

void ScanThread::handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst,
                                             uint64_t leftCount, uint64_t elapsedMs) {
    std::lock_guard<CriticalSection> guard(m_stateLock);
    m_unreadableAreas.retried(blockCount, leftCount, elapsedMs);
    m_notAskedRuns.remove(firstBlock, blockCount);
    // Blocks read at the later try are no longer errors.
    const uint64_t read = m_unreadableRuns.retried(firstBlock, blockCount, leftFirst, leftCount);
    // The count is unsigned: taking off more than it holds would wrap round to a huge number.
    m_errorBlockCount -= std::min(m_errorBlockCount, read);
}

bool ScanThread::handleBlocksRead(uint64_t firstBlock, uint32_t blockCount) {
    waitWhilePaused();
    {
        std::lock_guard<CriticalSection> guard(m_stateLock);
        // One past the run: 8 blocks from 1000 store 1008.
        m_lastBlockRead = firstBlock + blockCount;
    }
    return !isStopRequested();
}

void ScanThread::handleFindNotOffered(const KX::RecoverableFile&, uint64_t) {
    std::lock_guard<CriticalSection> guard(m_stateLock);
    ++m_findsNotOffered;
}

// Finds a place for the file before anything is announced, and repeats until there is one or the
// scan is stopped. On false the writer stays null.
bool ScanThread::handleFileRecoverable(const KX::RecoverableFile& file, KX::FileWriter*& writer) {
    writer = nullptr;
    std::unique_ptr<Files::File> workFile;
    for (;;) {
        waitWhilePaused();
        if (isStopRequested()) return false;
        ResultCode result = resOK;
        {
            std::lock_guard<CriticalSection> guard(m_workDirectories.getLock());
            workFile = m_workDirectories.createWorkFile(file.getSize(), result, m_source);
        }
        if (workFile) break;
        // A stopped scan finishes the finds it took that have a place: one
        // without gives up rather than pausing again.
        if (m_cancelled) return false;
        // Nowhere to put the find: hold the scan until the user resumes, then try again.
        std::lock_guard<CriticalSection> guard(m_pauseLock);
        if (result == resOutOfSpace) {
            m_outOfSpacePause = true;
        } else if (result == resNotFound) {
            m_noWorkPlacePause = true;
        } else {
            // Errors without a flag of their own also pause as access denied, but are logged
            // because the flag does not tell them apart.
            if (result != resAccessDenied)
                KX_LOG(Log::llError) << "Could not create work file: " << static_cast<int32_t>(result);
            m_accessDeniedPause = true;
        }
    }
    // The writer owns the file from here on, so the path below is asked of the writer.
    auto own = std::make_unique<FileWriter>(std::move(workFile));
    std::unique_ptr<ScanThreadEvent> event;
    if (file.isContentFind()) {
        event = std::make_unique<ScanThreadEventFileRecoverableContent>(file.getName() ? file.getName() : "",
                                                                        file.getSize(), own->getPath(),
                                                                        file.getFileType());
    } else {
        event = std::make_unique<ScanThreadEventFileRecoverableFileSystem>(
            file.getName() ? file.getName() : "", file.getSize(), own->getPath(),
            file.getFileSystemName() ? file.getFileSystemName() : "", file.getPath() ? file.getPath() : "",
            file.isDeleted());
    }
    // Handed over before the engine gets the writer, so the announcement precedes the completion
    // of the same find.
    m_relay->hand(std::move(event));
    // The engine owns the writer until it hands it back in a completion call.
    writer = own.release();
    return true;
}

bool ScanThread::handleFileRecoveryCompleted(const KX::RecoverableFile& file, KX::FileWriter* writer) {
    waitWhilePaused();
    // Taken back before the stop test, so that returning early destroys the writer.
    std::unique_ptr<FileWriter> own(static_cast<FileWriter*>(writer));
    if (isStopRequested()) return false;  // the writer takes its work file with it
    if (!own) return true;
    // Identified by the relay, away from the engine's thread.
    auto event = std::make_unique<ScanThreadEventFileRecoveryCompleted>(own->releaseFile(), nullptr, own->getPath());
    event->setFindSize(file.getSize());
    m_relay->hand(std::move(event));
    return true;
}

bool ScanThread::handleFileRecoveryCanceled(const KX::RecoverableFile& file, KX::FileWriter* writer) {
    waitWhilePaused();
    std::unique_ptr<FileWriter> own(static_cast<FileWriter*>(writer));
    // All its data was written, but not whole: kept, and told as damaged.
    if (own && own->isKeptPartial() && file.isPartial() && !isStopRequested()) {
        auto event = std::make_unique<ScanThreadEventFileRecoveryCompleted>(own->releaseFile(), nullptr, own->getPath());
        event->markDamaged(file.getDefectCount(), damageReasonOf(file));
        event->setFindSize(file.getSize());
        m_relay->hand(std::move(event));
        return true;
    }
    // The work file goes before the event tells of it.
    const std::string path = own ? own->getPath() : std::string();
    own.reset();
    m_relay->hand(std::make_unique<ScanThreadEventFileRecoveryCanceled>(path));
    return true;
}

}  // namespace KXApp
