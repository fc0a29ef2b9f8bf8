#pragma once
// One scan on a worker thread: looks the source up by name, runs the engine's
// recover over it as the engine's event handler, writes every find into a work
// file (WorkDirectories) through a FileWriter and queues one event per step of
// a find for the UI thread (popEvent). The events reach the UI thread's ring
// through a ScanEventRelay, which identifies the completed finds. A find the
// engine kept as partial (its writer was told keepPartial) completes too,
// marked damaged; only the finds given up end canceled.
//
// Pauses: the user's (pause()), and out-of-space / access-denied, set by the
// thread itself when no work file can be made. While one is set and no stop is
// requested, every handler waits, so the engine makes no progress. Only
// resume() clears them, all three at once. cancel() stops the engine's pass
// (its search; the finds it took are finished), a second cancel() aborts that
// finishing; the thread ends once it is also resumed.
//
// Threads: accessors, pause/resume/cancel and popEvent on the UI thread; the
// handlers on the engine's threads. The destructor stops the run, clears the
// pauses and waits for it (discarding queued events) before members go.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/EventHandler.h"
#include "engine/UnreadableRuns.h"
#include "framework/CriticalSection.h"
#include "framework/ResultCode.h"
#include "framework/Thread.h"
#include "recovery-app/ScanEventRelay.h"
#include "recovery-app/ScanThreadEvents.h"
#include "recovery-app/UnreadableAreaTally.h"

class WorkDirectories;

namespace KX {
class Kestrix;
class Source;
}  // namespace KX

namespace KXApp {

class ScanThread : public Threads::Thread, public KX::EventHandler {
public:
    // Starts the run at once. Engine and work directories must outlive the
    // thread. ended, when given, is the run's last step, on this thread, once
    // every event is queued (a UI can wake up for the scan's end).
    ScanThread(KX::Kestrix& engine, std::string sourceName, WorkDirectories& workDirectories,
               std::function<void()> ended = nullptr);
    ~ScanThread() override;

    // resOK until the run ends; then recover's result, or resNotFound when the
    // name matched no source.
    ResultCode getResult() const;
    // True from the run's last step on (the `ended` call); the run may still
    // be returning, so isRunning() can be true a moment longer.
    bool isEnding() const { return m_ending.load(); }
    float getProgress() const;
    uint64_t getCurrentRate() const;
    uint64_t getAverageRate() const;
    uint64_t getLastBlockRead() const;
    uint64_t getErrorBlockCount() const;
    UnreadableAreaTally getUnreadableAreas() const;
    // Finds not offered: each lay inside what earlier finds claimed, and
    // copying it again would have passed the copy ledger's allowance.
    uint64_t getFindsNotOffered() const;

    bool isPaused() const;
    bool isOutOfSpace() const;
    bool isAccessDenied() const;
    // Paused: no enabled work place is one the program uses.
    bool hasNoWorkPlace() const;
    void pause();
    void resume();
    void cancel();
    // cancel() was called: the pass finishes the finds it took.
    bool isCancelled() const { return m_cancelled.load(); }

    // The oldest queued event, or null when none came within the time-out.
    std::unique_ptr<ScanThreadEvent> popEvent(int32_t timeoutMs);
    // Events queued and not yet popped.
    uint32_t getQueuedEventCount() const { return m_events.size(); }

    static constexpr uint32_t eventCapacity = ScanEventRelay::outputCapacity;

    // KX::EventHandler
    bool handleProgress(uint64_t position, uint64_t total, uint64_t currentRate, uint64_t averageRate) override;
    bool handleDefect(uint64_t firstBlock, uint32_t blockCount) override;
    bool handleBlocksRead(uint64_t firstBlock, uint32_t blockCount) override;
    void handleUnreadableArea(uint64_t firstBlock, uint64_t blockCount, uint64_t elapsedMs) override;
    void handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst, uint64_t leftCount,
                                     uint64_t elapsedMs) override;
    void handleBlocksNotAsked(uint64_t firstBlock, uint64_t blockCount) override;
    bool handleFileRecoverable(const KX::RecoverableFile& file, KX::FileWriter*& writer) override;
    bool handleFileRecoveryCompleted(const KX::RecoverableFile& file, KX::FileWriter* writer) override;
    bool handleFileRecoveryCanceled(const KX::RecoverableFile& file, KX::FileWriter* writer) override;
    void handleFindNotOffered(const KX::RecoverableFile& file, uint64_t offset) override;

protected:
    int32_t run() override;

private:
    // Looks the source up and runs the engine over it.
    ResultCode recover();
    // Holds the calling thread while paused and no stop is requested.
    void waitWhilePaused();
    bool pausedLocked() const;
    template <class T>
    T readState(const T& field) const {
        std::lock_guard<CriticalSection> guard(m_stateLock);
        return field;
    }

    KX::Kestrix& m_engine;
    std::string m_sourceName;
    WorkDirectories& m_workDirectories;
    std::function<void()> m_ended;
    std::atomic<bool> m_ending{false};
    const KX::Source* m_source = nullptr;
    ScanEventRelay::Output m_events;
    // Made just before recover; its thread ends once recover returned and
    // every event is in m_events.
    std::unique_ptr<ScanEventRelay> m_relay;

    mutable CriticalSection m_stateLock;
    ResultCode m_result = resOK;
    float m_progress = 0;
    uint64_t m_currentRate = 0;
    uint64_t m_averageRate = 0;
    uint64_t m_lastBlockRead = 0;
    uint64_t m_errorBlockCount = 0;
    KX::UnreadableRuns m_unreadableRuns;
    KX::UnreadableRuns m_notAskedRuns;
    UnreadableAreaTally m_unreadableAreas;
    uint64_t m_findsNotOffered = 0;

    mutable CriticalSection m_pauseLock;
    bool m_userPause = false;
    bool m_outOfSpacePause = false;
    bool m_accessDeniedPause = false;
    bool m_noWorkPlacePause = false;
    // Set by cancel(): a find waiting for a work file then gives up instead of
    // pausing again, so a cancelled scan ends once it is resumed.
    std::atomic<bool> m_cancelled{false};
};

}  // namespace KXApp
