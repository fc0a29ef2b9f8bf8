// The base controller's scan side: starting a scan, the file-type filter, the
// scan mode, pause, resume and cancel, progress, and handing the scan thread's
// events to the model on the tick.
#include <cstdint>
#include <cstdio>

#include "engine/Kestrix.h"
#include "fileinf/FileTypes.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"
#include "framework/TimeUtils.h"
#include "platform/LastError.h"
#include "platform/PosixFileSystem.h"
#include "platform/WinError.h"
#include "recovery-app/BrandDefinition.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanThread.h"
#include "recovery-app/ScanThreadEvents.h"
#include "recovery-app/WorkDirectories.h"
#include "recovery-app/WorkDirectory.h"

namespace KXApp {

namespace {

// Anything at all has the name, a link (even a dangling one) included.
bool isNameTaken(const std::string& path) {
    Platform::FileAttributes attributes;
    if (Platform::getLinkAttributes(path, attributes)) return true;
    const Platform::WinError error = Platform::getLastError();
    return error != Platform::Error::FileNotFound && error != Platform::Error::PathNotFound;
}

std::string formatScanName(int64_t time) {
    const Utils::TimeFields fields = Utils::toLocalFields(time);
    char text[64];
    std::snprintf(text, sizeof text, "%04i-%02i-%02i %02i.%02i", int(fields.year), int(fields.month + 1),
                  int(fields.day), int(fields.hour), int(fields.minute));
    return text;
}

}  // namespace

void KXBaseController::setDefaultScanMode() {
    if (!m_scanThread && m_scanMode != ScanMode::ContentOverlapping) m_scanMode = ScanMode::ContentOverlapping;
}

void KXBaseController::applyFileTypeFilter() {
    if (!m_engine) return;
    const BrandDefinition* brand = findBrand(getSelectedBrand());
    const uint32_t categories = uint32_t(readSettingInt("EnabledDataTypeCategories"));
    for (uint32_t type : m_fileTypeList) {
        const int32_t category = DataTypeCategory::fromFileCategory(KX::getFileTypeCategory(type));
        bool enabled = ((categories >> category) & 1) != 0 && m_excluded.count(type) == 0;
        // The camera decides only among the photos (and videos) it writes.
        if (enabled && brand != nullptr && brand->narrowsCategory(category)) enabled = brand->takesFileType(type);
        m_engine->enableFileType(type, enabled);
    }
}

void KXBaseController::applyScanModeOptions() {
    KX::Kestrix& engine = *m_engine;
    if (engine.isBusy()) return;
    switch (m_scanMode) {
    case ScanMode::ContentNonOverlapping:
        KX_LOG(Log::llDebug) << "Scan Mode ContentNonOverlapping";
        engine.setFileSystemPass(0);
        engine.setContentOverlapping(false);
        break;
    case ScanMode::FileSystemUndelete:
    case ScanMode::FileSystemNormal:
    case ScanMode::FileSystemExtended: {
        // Undelete 0, Normal 1, Extended 2 for both analyses.
        const int32_t mode = m_scanMode - ScanMode::FileSystemUndelete;
        KX_LOG(Log::llDebug) << "Scan Mode " << ScanMode::getName(m_scanMode);
        engine.setFileSystemPass(1);
        engine.setDeletedOnly(m_scanMode == ScanMode::FileSystemUndelete);
        engine.setLayoutAnalysisMode(mode);
        engine.setVolumeAnalysisMode(mode);
        break;
    }
    default:
        KX_LOG(Log::llDebug) << "Scan Mode ContentOverlapping";
        engine.setFileSystemPass(0);
        engine.setContentOverlapping(true);
        break;
    }
}

void KXBaseController::startScan() {
    if (isBusy() || !m_engine) return;
    // Held while its file lies on the medium being searched (mayWriteDebugLog).
    applyDebugLog();
    m_scanStartTime = Utils::currentTime();
    m_keptErrorBlockCount = 0;
    m_keptUnreadableAreas = {};
    m_keptFindsNotOffered = 0;
    m_keptScanProgress = 0.0f;
    m_savedFolders.clear();

    const std::string baseName = formatScanName(m_scanStartTime);
    m_scanName = baseName;
    for (int32_t number = 2; isNameTaken(getScanDirectory()); ++number)
        m_scanName = baseName + " (" + std::to_string(number) + ")";

    KX_LOG(Log::llDebug) << "==== Start Scan ====";
    for (uint32_t type : m_fileTypeList)
        KX_LOG(Log::llDebug) << (m_engine->isFileTypeEnabled(type) ? "ENABLED : " : "Disabled: ")
                             << FileInf::getFileTypeName(type);

    // Work folders go nowhere on the disk being scanned.
    const std::string sourceName = readSettingText("SelectedDevice");
    const KX::Source* source = m_engine->findVolume(sourceName.c_str());
    if (source == nullptr) source = m_engine->findDevice(sourceName.c_str());
    if (source == nullptr) source = m_engine->findImage(sourceName.c_str());
    m_workDirectories->prepareForScan(source);
    m_scanRefusedForWorkFolders = m_workDirectories->isOnlyOnScannedMedium();
    if (m_scanRefusedForWorkFolders) {
        KX_LOG(Log::llWarning) << "Not scanned: every work folder lies on " << sourceName;
        m_scanResult->setResultCode(resAccessDenied);
        m_scanEndTime = m_scanStartTime;
        return;
    }
    m_scanStarted = true;
    applyScanModeOptions();

    // The thread starts itself; a second start would run a pass that had
    // already ended (an unknown source, a tiny image) once more.
    // No wake-up function gives an empty end hook.
    m_scanThread = std::make_unique<ScanThread>(*m_engine, readSettingText("SelectedDevice"), *m_workDirectories,
                                                m_wakeUp);
}

void KXBaseController::checkSelectedDeviceLayout() {
    const std::string device = readSettingText("SelectedDevice");
    if (device.empty() || m_scanThread || !m_engine) return;
    if (m_engine->analyzeLayout(device.c_str(), &m_certainFileSystems, &m_otherFileSystems) != resOK) {
        m_certainFileSystems = 0;
        m_otherFileSystems = 0;
    }
}

bool KXBaseController::isScanModeAvailable(int32_t mode) const {
    switch (mode) {
    case ScanMode::FileSystemUndelete: return m_certainFileSystems > 0;
    case ScanMode::FileSystemNormal: return m_certainFileSystems > 0 || m_otherFileSystems > 0;
    default: return mode <= ScanMode::FileSystemExtended;
    }
}

int32_t KXBaseController::getRecommendedScanMode() const {
    if (m_otherFileSystems >= 1)
        return m_scanMode >= 0 && m_scanMode <= 3 ? ScanMode::FileSystemNormal : ScanMode::ContentOverlapping;
    if (m_certainFileSystems >= 1) {
        if (m_scanMode == ScanMode::ContentOverlapping) return ScanMode::FileSystemUndelete;
        if (m_scanMode == 0 || m_scanMode == 2 || m_scanMode == 3) return ScanMode::FileSystemNormal;
    }
    return ScanMode::ContentOverlapping;
}

void KXBaseController::pauseScan() {
    if (m_scanThread) m_scanThread->pause();
}

void KXBaseController::resumeScan() {
    if (m_scanThread) m_scanThread->resume();
}

// The pause flags stay: a paused thread keeps waiting until resumeScan.
void KXBaseController::cancelScan() {
    // Through the thread: a find waiting for a work file gives up too, so a scan
    // paused for space ends once resumed instead of pausing again.
    if (m_scanThread)
        m_scanThread->cancel();
    else if (m_engine)
        m_engine->cancel();
}

bool KXBaseController::isScanFinishing() const { return m_scanThread && m_scanThread->isCancelled(); }

bool KXBaseController::isScanPaused() const { return m_scanThread && m_scanThread->isPaused(); }

int32_t KXBaseController::getScanPauseReason() const {
    if (!isScanPaused()) return 0;
    if (m_scanThread->isOutOfSpace()) return 1;
    if (m_scanThread->isAccessDenied()) return 2;
    if (m_scanThread->hasNoWorkPlace()) return 3;
    return 0;
}

std::vector<std::string> KXBaseController::getWorkFolders() const {
    std::vector<std::string> folders;
    for (size_t position = 0; position < m_workDirectories->size(); ++position) {
        const WorkDirectory& entry = m_workDirectories->at(position);
        // Those on the scanned medium or in another user's folder are never tried.
        if (!m_workDirectories->takesWorkFiles(entry)) continue;
        // The folder made for this run (the stem with a unique ending) once it exists.
        const std::string made = m_workDirectories->getMadeWorkFolder(entry);
        folders.push_back(made.empty() ? m_workDirectories->getWorkFolder(entry) : made);
    }
    return folders;
}

std::string KXBaseController::getWorkFoldersText() const {
    std::string text;
    for (const std::string& folder : getWorkFolders()) text += (text.empty() ? "" : "\n") + folder;
    return text;
}

float KXBaseController::getScanProgress() const {
    return m_scanThread ? m_scanThread->getProgress() : m_keptScanProgress;
}

uint32_t KXBaseController::getCurrentRate() const {
    return m_scanThread ? uint32_t(m_scanThread->getCurrentRate()) : 0;
}

uint32_t KXBaseController::getAverageRate() const {
    return m_scanThread ? uint32_t(m_scanThread->getAverageRate()) : 0;
}

uint64_t KXBaseController::getLastBlockRead() const { return m_scanThread ? m_scanThread->getLastBlockRead() : 0; }

uint64_t KXBaseController::getErrorBlockCount() const {
    return m_scanThread ? uint64_t(m_scanThread->getErrorBlockCount()) : m_keptErrorBlockCount;
}

UnreadableAreaTally KXBaseController::getUnreadableAreas() const {
    return m_scanThread ? m_scanThread->getUnreadableAreas() : m_keptUnreadableAreas;
}

uint64_t KXBaseController::getFindsNotOffered() const {
    return m_scanThread ? m_scanThread->getFindsNotOffered() : m_keptFindsNotOffered;
}

void KXBaseController::drainScanEvents(bool limited) {
    // Limited: the events that waited when the tick began, in order; those
    // arriving meanwhile wait for the next tick, so one tick's work stays
    // bounded by the ring's size.
    uint32_t budget = limited && m_scanThread ? m_scanThread->getQueuedEventCount() : UINT32_MAX;
    // Also while paused: the finds made before a pause belong in the strip.
    while (budget > 0 && m_scanThread) {
        std::unique_ptr<ScanThreadEvent> event = m_scanThread->popEvent(0);
        if (!event) break;
        m_scanResult->dispatchEvent(*event);
        --budget;
    }
}

void KXBaseController::endScan() {
    drainScanEvents(false);
    m_scanResult->setResultCode(m_scanThread->getResult());
    m_keptErrorBlockCount = m_scanThread->getErrorBlockCount();
    m_keptUnreadableAreas = m_scanThread->getUnreadableAreas();
    m_keptFindsNotOffered = m_scanThread->getFindsNotOffered();
    m_keptScanProgress = m_scanThread->getProgress();
    m_scanThread.reset();
    m_scanEndTime = Utils::currentTime();
}

}  // namespace KXApp
