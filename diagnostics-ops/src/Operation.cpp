/*
 * Keeps the identity, status and timing of one queued operation and turns them into named
 * variables. What recordDevice stores about the card is later compared with a fresh reading, to
 * tell whether the same card, medium and volume are still there. The status and the not-run cause
 * share one lock, as the worker and the UI thread both use them. Two time measures exist side by
 * side: the sum of the stretches between startTiming and stopTiming, and the time since
 * markStarted.
 */
#include "diagnosticsops/Operation.h"

#include <cstdio>
#include <mutex>

#include "diagnosticsops/QZMDevice.h"
#include "framework/TimeUtils.h"
#include "framework/TranslationVariables.h"

namespace {

// Operations are constructed on the UI thread only, so the counter needs no lock.
int32_t g_nextOperationNumber = 1;

// Indexed by the number of an OperationKind, so the order must follow that enum; a new kind also
// needs the bound in getKindName raised.
const char* const kKindNames[] = {
    "DiagnosticSequentialRead", "DiagnosticRandomRead",   "DiagnosticButterflyRead",
    "DiagnosticSequentialWrite", "DiagnosticRandomWrite", "DiagnosticButterflyWrite",
    "BenchmarkSequentialRead",  "BenchmarkRandomRead",    "BenchmarkButterflyRead",
    "BenchmarkSequentialWrite", "BenchmarkRandomWrite",   "BenchmarkButterflyWrite",
    "RepairBackup",             "RepairWipe",             "RepairFormat",
    "RepairRestore",
};

// Indexed by the number of an OperationState, with its bound in getStateName.
const char* const kStateNames[] = {"Pending", "Initializing", "Running", "Finalizing", "Completed", "Failed", "NotRun"};

// The properties that tell one card from another seen under the same identifier.
const char* const kIdentityNames[] = {"BlockCount", "BlockSize", "HardwareVendor", "HardwareModel", "HardwareSerial"};

}  // namespace

Operation::Operation(std::string deviceIdentifier, OperationKind kind)
    : m_kind(kind), m_deviceIdentifier(std::move(deviceIdentifier)) {
    renewId();
}

// Zero padding makes text order equal creation order, which matters where ids are sorted as
// strings: ID00009 comes before ID00010. This holds up to ID99999.
void Operation::renewId() {
    char id[16];
    std::snprintf(id, sizeof id, "ID%05i", g_nextOperationNumber++);
    m_id = id;
}

void Operation::exportProperties(Translation::Variables& variables) {
    Translation::setVariable("OperationName", variables, getKindName(m_kind));
    Translation::setVariable("OperationIOType", variables, isWriteKind(m_kind) ? "Write" : "Read");
    Translation::setVariable("OperationCategory", variables, getCategoryName(m_kind));
    Translation::setVariableValue(variables, "OperationPassCount", m_passCount);
    // Empty when the cause is not the number of a kind.
    Translation::setVariable("OperationNotRunCause", variables, getKindName(getNotRunCause()));
    // Copied once, so that the test for zero and the formatted text use the same value. Zero
    // stands for a moment not reached yet and gives an empty text.
    const uint64_t started = m_startedAt;
    const uint64_t ended = m_endedAt;
    Translation::setVariable("OperationStartTime", variables,
                             started != 0 ? Utils::formatLocalTime(started, true, false) : std::string());
    Translation::setVariable("OperationEndTime", variables,
                             ended != 0 ? Utils::formatLocalTime(ended, true, false) : std::string());
}

void Operation::markStarted() { m_startedAt = Utils::nowMicroseconds(); }

void Operation::markEnded() { m_endedAt = Utils::nowMicroseconds(); }

OperationStatus Operation::getStatus() {
    std::lock_guard lock(m_statusLock);
    return m_status;
}

// Replaces the whole record, so a caller changing one field starts from a copy taken with
// getStatus.
void Operation::setStatus(const OperationStatus& status) {
    std::lock_guard lock(m_statusLock);
    m_status = status;
}

// Cause, state and result change under one lock, so a reader that sees osNotRun also finds the
// cause already set. Progress and the counters keep their values.
void Operation::markNotRun(int32_t causeKind, ResultCode causeResult) {
    std::lock_guard lock(m_statusLock);
    m_notRunCause = causeKind;
    m_status.state = osNotRun;
    m_status.result = causeResult;
}

int32_t Operation::getNotRunCause() const {
    std::lock_guard lock(m_statusLock);
    return m_notRunCause;
}

void Operation::recordDevice(const QZMDevice& device) {
    // A wrapper's exportProperties leaves names already present alone, so without this a second
    // recording would keep values of the earlier card.
    m_deviceRecord.clear();
    device.exportProperties(m_deviceRecord);
    Translation::setVariableValue(m_deviceRecord, "BlockCount", device.getBlockCount());
    Translation::setVariableValue(m_deviceRecord, "BlockSize", device.getBlockSize());
    Translation::setVariable("DevicePath", m_deviceRecord, device.getDevicePath());
    // The medium is the one the last scan found, while the volume's place on the next line is read
    // now.
    m_medium = device.getMediumIdentity();
    m_volumePlace = device.readVolumePlace();
}

void Operation::exportDeviceRecord(Translation::Variables& variables) const {
    for (const auto& [name, value] : m_deviceRecord.getEntries()) variables.insert(name, value);
}

// Builds the same properties as recordDevice, so that like is compared with like; the device path
// is left out, as it is no part of the identity. An operation without a record accepts any device.
bool Operation::isRecordedDevice(const QZMDevice& device) const {
    if (!hasDeviceRecord()) return true;
    Translation::Variables now;
    device.exportProperties(now);
    Translation::setVariableValue(now, "BlockCount", device.getBlockCount());
    Translation::setVariableValue(now, "BlockSize", device.getBlockSize());
    return isRecordedCard(now) && isRecordedMedium(device.getMediumIdentity());
}

bool Operation::isRecordedCard(const Translation::Variables& properties) const {
    if (!hasDeviceRecord()) return true;
    for (const char* name : kIdentityNames) {
        if (properties.get(name) != m_deviceRecord.get(name)) return false;
    }
    return true;
}

bool Operation::isResizedVolume(const QZMDevice& device) const {
    Translation::Variables now;
    device.exportProperties(now);
    Translation::setVariableValue(now, "BlockCount", device.getBlockCount());
    Translation::setVariableValue(now, "BlockSize", device.getBlockSize());
    return isResizedVolume(now, device.getMediumIdentity());
}

// Tells a volume whose size changed from a different card. Both media must be known and equal, and
// the hardware names must match, so the final test can fail only on BlockCount or BlockSize: a
// recorded count of 1000 against 2000 now gives true, an unchanged one false.
bool Operation::isResizedVolume(const Translation::Variables& properties, const Devices::MediumIdentity& medium) const {
    if (!hasDeviceRecord() || m_deviceIdentifier.rfind("LD:", 0) != 0) return false;
    if (!m_medium.isKnown() || !medium.isKnown() || m_medium != medium) return false;
    for (const char* name : {"HardwareVendor", "HardwareModel", "HardwareSerial"}) {
        if (properties.get(name) != m_deviceRecord.get(name)) return false;
    }
    return !isRecordedCard(properties);
}

bool Operation::isRecordedMedium(const Devices::MediumIdentity& medium) const {
    return Devices::mayBeSameMedium(m_medium, medium);
}

bool Operation::isRecordedVolume(const Devices::VolumePlace& place, bool compareFileSystem) const {
    return Devices::maybeSameVolume(m_volumePlace, place, compareFileSystem);
}

void Operation::startTiming() { m_timingStart = Utils::nowMicroseconds(); }

// Does nothing when no stretch is running, so a second call adds no time. Stretches of 300 and 200
// microseconds add up to 500, whatever the pause between them.
void Operation::stopTiming() {
    if (m_timingStart == 0) return;
    m_timedMicroseconds += Utils::nowMicroseconds() - m_timingStart;
    m_timingStart = 0;
}

// Includes the stretch still running without ending it, so it can be asked in the middle of a
// transfer.
uint64_t Operation::getElapsedMicroseconds() const {
    if (m_timingStart == 0) return m_timedMicroseconds;
    return m_timedMicroseconds + (Utils::nowMicroseconds() - m_timingStart);
}

// Counts from markStarted to the present moment, pauses included; 0 before the start. The end time
// plays no part.
uint64_t Operation::getRunMicroseconds() const {
    const uint64_t started = m_startedAt;
    return started == 0 ? 0 : Utils::nowMicroseconds() - started;
}

std::string Operation::getKindName(int32_t kind) {
    return kind >= 0 && kind < 16 ? kKindNames[kind] : "";
}

std::string Operation::getCategoryName(int32_t kind) {
    if (isDiagnosticKind(kind)) return "Diagnostic";
    if (isBenchmarkKind(kind)) return "Benchmark";
    if (isRepairKind(kind)) return "Repair";
    return "";
}

std::string Operation::getStateName(int32_t state) {
    return state >= 0 && state < 7 ? kStateNames[state] : "";
}

// Lists the reading kinds and takes every other number as writing, so a new reading kind must be
// added here or it will be treated as a write.
bool Operation::isWriteKind(int32_t kind) {
    switch (kind) {
    case okDiagnosticSequentialRead: case okDiagnosticRandomRead: case okDiagnosticButterflyRead:
    case okBenchmarkSequentialRead: case okBenchmarkRandomRead: case okBenchmarkButterflyRead:
    case okRepairBackup:
        return false;
    default:
        return true;
    }
}

void exportOperationStatus(const OperationStatus& status, Translation::Variables& variables) {
    using Translation::setVariableValue;
    // The cast truncates, and the added 0.1 keeps a product just short of a whole number from
    // losing a percent. A progress of 0.9995 becomes 100.05 and so 100, which the next step lowers
    // to 99 for a failed operation.
    int32_t percent = static_cast<int32_t>(status.progress * 100.0f + 0.1f);
    // A failure just before the end is not shown as all done.
    if (status.state == osFailed && status.progress < 1.0f && percent >= 100) percent = 99;
    setVariableValue(variables, "OperationStatusProgressPercent", percent);
    setVariableValue(variables, "OperationStatusPassIndex", status.passIndex);
    setVariableValue(variables, "OperationStatusUSElapsed", status.elapsed);
    // Whole units, rounded down: 1999999 microseconds give 1999 milliseconds and 1 second.
    setVariableValue(variables, "OperationStatusMSElapsed", status.elapsed / 1000u);
    setVariableValue(variables, "OperationStatusSecondsElapsed", status.elapsed / 1000000u);
    Translation::setVariable("OperationStatusState", variables, Operation::getStateName(status.state));
    Translation::setVariableResultCode(variables, "OperationStatusResult", status.result);
    setVariableValue(variables, "OperationStatusCurrentSector", status.currentSector);
    setVariableValue(variables, "OperationStatusIOByteCount", status.ioByteCount);
}
