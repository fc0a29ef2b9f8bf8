#pragma once
// Base of every card operation. The worker thread runs an operation once:
// initialize(device), step(handle) until it returns false or the run is
// cancelled, finalize(). Progress goes out through the status record, which any
// thread may copy with getStatus(); only the worker calls setStatus().
//
// Operations are created on the UI thread (their ids come from an unlocked
// process-wide counter) and owned by the OperationManager; the worker borrows
// them. Parameters are set before a run and only read during it.
#include <atomic>
#include <cstdint>
#include <string>

#include "devices/MediumIdentity.h"
#include "devices/PartitionPresence.h"
#include "diagnosticsops/OperationStatus.h"
#include "framework/CriticalSection.h"
#include "framework/TranslationVariables.h"

class QZMDevice;
namespace Platform {
class DirectDevice;
}
namespace Translation {
class Variables;
}

class Operation {
public:
    Operation(std::string deviceIdentifier, OperationKind kind);
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Adds the operation's variables ("OperationName", ...); subclasses add theirs
    // after their base's. Existing names keep their values.
    virtual void exportProperties(Translation::Variables& variables);
    // The device wrapper is borrowed until finalize().
    virtual ResultCode initialize(QZMDevice& device) = 0;
    // One step on the open device (closed for the format operation); true to be
    // called again.
    virtual bool step(Platform::DirectDevice& device) = 0;
    virtual void finalize() = 0;

    const std::string& getId() const { return m_id; }
    // Takes the next id of the counter, so operations handed over together can
    // be given ids in the order they are to run. Not while a manager holds it.
    void renewId();
    OperationKind getKind() const { return m_kind; }
    const std::string& getDeviceIdentifier() const { return m_deviceIdentifier; }
    int32_t getPassCount() const { return m_passCount; }
    void setPassCount(int32_t count) { m_passCount = count; }

    OperationStatus getStatus();
    void setStatus(const OperationStatus& status);

    // The run's cancel flag, which a step checks between the reads it makes
    // (a failing card's reads may each wait seconds). Set by the worker before
    // initialize; null: never cancelled.
    void watchCancel(const std::atomic<bool>* flag) { m_cancelFlag = flag; }
    bool isCancelRequested() const { return m_cancelFlag != nullptr && m_cancelFlag->load(); }

    // Leaves the operation Not run with the cause's kind and result; a cause
    // kind of kCauseCancelled when the run ended before it (result
    // resCancelled), kCauseAnotherCard when another card was in the reader,
    // kCauseAnotherVolume when the volume's node named another volume (the
    // card was partitioned or formatted again since it was queued).
    static constexpr int32_t kCauseCancelled = -1;
    static constexpr int32_t kCauseAnotherCard = -2;
    static constexpr int32_t kCauseAnotherVolume = -3;
    void markNotRun(int32_t causeKind, ResultCode causeResult);
    // Read by the window while the worker may mark it.
    int32_t getNotRunCause() const;

    // The card the operation was queued for, as it was then (UI thread): its
    // properties stay with the operation after the card is gone, and a card
    // seen later under the same identifier is told apart by them. A volume's
    // place on its disk and its file system are read now.
    void recordDevice(const QZMDevice& device);
    bool hasDeviceRecord() const { return !m_deviceRecord.isEmpty(); }
    // Adds the recorded properties (names already there keep their values).
    void exportDeviceRecord(Translation::Variables& variables) const;
    // False when `device` is not the recorded card (size, block size, model,
    // serial or the medium as last scanned differ); true when nothing was
    // recorded.
    bool isRecordedDevice(const QZMDevice& device) const;
    // The same for a device's exported properties (with "BlockCount" and
    // "BlockSize"), without its medium.
    bool isRecordedCard(const Translation::Variables& properties) const;
    // A volume recorded on this very card (the same medium, known both times,
    // and the same make, model and serial) whose size or block size is no
    // longer the recorded one: its partition was resized outside the program.
    bool isResizedVolume(const QZMDevice& device) const;
    bool isResizedVolume(const Translation::Variables& properties, const Devices::MediumIdentity& medium) const;
    // False when `medium`, read now, is known to be another than the recorded one.
    bool isRecordedMedium(const Devices::MediumIdentity& medium) const;
    // False when `place`, read now, is known to be another place on the disk,
    // or (with `compareFileSystem`) to hold another file system, than the
    // volume recorded.
    bool isRecordedVolume(const Devices::VolumePlace& place, bool compareFileSystem) const;
    // The volume's place and file system as read when the device was recorded.
    const Devices::VolumePlace& getRecordedVolumePlace() const { return m_volumePlace; }
    // Whether what the operation tells changed since the last call although
    // its run ended (a stopped format learning what the card holds once the
    // writes left cached reach it). UI thread.
    virtual bool takeLateChange() { return false; }

    // When the run started and ended the operation (wall clock, microseconds
    // since the epoch; 0 before). Set by the worker, read by anyone; exported
    // as "OperationStartTime" and "OperationEndTime" (local time, empty at 0).
    void markStarted();
    void markEnded();
    uint64_t getStartTime() const { return m_startedAt; }
    uint64_t getEndTime() const { return m_endedAt; }

    // Timed stretches around device and file I/O (worker only).
    void startTiming();
    void stopTiming();
    uint64_t getElapsedMicroseconds() const;
    // Microseconds since markStarted (0 before).
    uint64_t getRunMicroseconds() const;

    static std::string getKindName(int32_t kind);
    static std::string getCategoryName(int32_t kind);
    static std::string getStateName(int32_t state);
    static bool isDiagnosticKind(int32_t kind) { return kind >= 0 && kind < 6; }
    static bool isBenchmarkKind(int32_t kind) { return kind >= 6 && kind <= 11; }
    static bool isRepairKind(int32_t kind) { return kind >= 12 && kind <= 15; }
    static bool isWriteKind(int32_t kind);

private:
    OperationKind m_kind;
    std::string m_deviceIdentifier;
    std::string m_id;
    mutable CriticalSection m_statusLock;
    OperationStatus m_status;
    uint64_t m_timedMicroseconds = 0;
    uint64_t m_timingStart = 0;
    int32_t m_passCount = 1;
    int32_t m_notRunCause = -1;
    std::atomic<uint64_t> m_startedAt{0};
    std::atomic<uint64_t> m_endedAt{0};
    Translation::Variables m_deviceRecord;
    Devices::MediumIdentity m_medium;
    Devices::VolumePlace m_volumePlace;
    const std::atomic<bool>* m_cancelFlag = nullptr;
};
