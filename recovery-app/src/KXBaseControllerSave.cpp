// The base controller's save side: one save run hands every selected item to
// the save thread as a (work file, destination) pair and turns the thread's
// events into calls of the save listener, asking it before retrying a file
// that failed for lack of space or access.
#include <algorithm>

#include "devices/MediaBeneath.h"
#include "engine/Source.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"
#include "framework/TimeUtils.h"
#include "platform/FolderHandle.h"
#include "platform/LastError.h"
#include "platform/UserFolders.h"
#include "platform/WinError.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-app/SaveFolderCheck.h"
#include "recovery-app/SaveEventHandler.h"
#include "recovery-app/SaveThread.h"
#include "recovery-app/SaveThreadEvents.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"

namespace KXApp {

namespace {

// `folder` is normalised already; the name is taken as it is, so that no
// character of it ever becomes a separator.
std::string joinPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

// Selected, and not saved by an earlier run of this scan.
bool needsSaving(const ScanResultItem& item) {
    return item.isSelected() && item.getSaveResult() != resOK;
}

}  // namespace

ResultCode KXBaseController::startSaving() {
    if (isBusy() || !m_scanResult) return resBusy;
    // The last look before anything is written: the pages ask for another
    // folder earlier, but a folder remembered from an earlier run may lie on
    // the medium chosen since.
    if (countUnsaved() > 0 && isOnSearchedMedium(getSaveDirectory())) {
        KX_LOG(Log::llError) << "Not saving into " << getSaveDirectory() << ": it lies on the medium being searched";
        return resAccessDenied;
    }
    m_abortCode = resOK;
    m_savePaused = false;
    // Nothing chosen: no empty dated folder is left behind.
    if (countUnsaved() > 0) makeScanDirectory();
    m_nextItemIndex = 0;
    m_pendingCount = 0;
    m_queuedCount = 0;
    m_savedCount = 0;
    m_savedDamagedCount = 0;
    m_savedUncheckedCount = 0;
    m_failedCount = 0;
    m_totalCount = countUnsaved();
    m_saveStartTime = Utils::currentTime();
    m_saveThread = std::make_unique<SaveThread>(m_pretendSaveErrors);  // starts itself
    queueSave();
    return resOK;
}

bool KXBaseController::isOnSearchedMedium(const std::string& path) {
    const KX::Source* searched = findDevice(getSelectedDevice());
    if (searched == nullptr || path.empty() || !searched->containsPath(path.c_str())) return false;
    if (m_untoldPlacesAgreed.empty()) return true;
    std::string place = path;
    Files::normalizePath(place);
    for (const auto& [medium, folder] : m_untoldPlacesAgreed) {
        if (medium != getSelectedDevice()) continue;
        const bool below = place == folder || (place.size() > folder.size() && place.compare(0, folder.size(), folder) == 0 &&
                                               (folder.back() == '/' || place[folder.size()] == '/'));
        if (below && !whyPlaceUntold(path).empty()) return false;
    }
    return true;
}

std::string KXBaseController::whyPlaceUntold(const std::string& path) {
    const KX::Source* searched = findDevice(getSelectedDevice());
    const char* node = searched != nullptr ? searched->getUniquePath() : nullptr;
    if (path.empty() || node == nullptr || *node == '\0') return std::string();
    const Devices::MediaBeneath media = Devices::findMediaBeneath(path);
    const Devices::MediaBeneath storage = Devices::findMediumStorage(node);
    if (media.untold.empty() && storage.untold.empty()) return std::string();
    // What the walk saw through already reaches the medium.
    if (media.meets(storage)) return std::string();
    std::string why;
    for (const auto* places : {&media.untold, &storage.untold})
        for (const std::string& place : *places) why += (why.empty() ? "" : "; ") + place;
    return why;
}

void KXBaseController::agreeToUntoldPlace(const std::string& folder) {
    if (folder.empty()) return;
    std::string place = folder;
    Files::normalizePath(place);
    KX_LOG(Log::llWarning) << "Where the bytes of " << place << " go cannot be told; used as the user agreed";
    m_untoldPlacesAgreed.emplace(getSelectedDevice(), place);
}

bool KXBaseController::areSettingsOnSearchedMedium() {
    const std::string location = getConfigurationLocation();
    return hasConfiguration() && !location.empty() && isOnSearchedMedium(location);
}

bool KXBaseController::isChooserStoreOnSearchedMedium() {
    // Before the devices are listed, a medium remembered from an earlier run
    // may hold those folders: the chooser waits until that is known.
    if (!m_devicesListed && !getConfigString("SelectedDevice", std::string()).empty()) return true;
    for (const std::string& folder : Platform::chooserStoreFolders())
        if (isOnSearchedMedium(folder)) return true;
    return false;
}

bool KXBaseController::mayWriteDebugLog(const std::string& path) {
    if (!m_devicesListed) return getConfigString("SelectedDevice", std::string()).empty();
    return !isOnSearchedMedium(path);
}

bool KXBaseController::mayWriteFileAt(const std::string& path, const UntoldPlaceQuestion& ask) {
    if (!isOnSearchedMedium(path)) return true;
    const std::string why = whyPlaceUntold(path);
    const std::string folder = Files::getDirectory(path);
    if (why.empty() || !ask || !ask(folder, why)) return false;
    agreeToUntoldPlace(folder);
    return !isOnSearchedMedium(path);
}

KXBaseController::SaveFolderVerdict KXBaseController::judgeSaveFolder(const std::string& folder, ResultCode* why) {
    // Before the write check, which makes the folder and a probe file.
    if (isOnSearchedMedium(folder))
        return whyPlaceUntold(folder).empty() ? SaveFolderVerdict::onSearchedMedium : SaveFolderVerdict::placeUntold;
    const ResultCode result = checkSaveFolder(folder);
    if (result == resOK) return SaveFolderVerdict::usable;
    if (why != nullptr) *why = result;
    return SaveFolderVerdict::notWritable;
}

void KXBaseController::makeScanDirectory() {
    Files::createDirectories(getSaveDirectory());
    const std::string baseName = m_scanName.substr(0, m_scanName.find(" ("));
    constexpr int32_t kNames = 100;
    for (int32_t number = 2; number < kNames; ++number) {
        Platform::FolderHandle folder;
        if (folder.open(getScanDirectory(), true)) return;
        // Other failures (no access, a full disk, another user's link on the
        // way) are told by the save thread; another name would not help.
        if (Platform::getLastError() != Platform::Error::AccessDenied ||
            folder.refusal() == Platform::FolderHandle::Refusal::othersLink ||
            folder.refusal() == Platform::FolderHandle::Refusal::othersWay)
            return;
        KX_LOG(Log::llWarning) << "Scan folder " << getScanDirectory() << " is not ours";
        m_scanName = baseName + " (" + std::to_string(number) + ")";
    }
}

void KXBaseController::queueSave() {
    if (!m_saveThread) return;
    if (m_abortCode != resOK) {
        abortSaving(m_abortCode);
        return;
    }
    if (m_savePaused) return;
    const std::string folder = getScanDirectory();
    while (m_nextItemIndex < m_scanResult->getItemCount()) {
        ScanResultItem* item = m_scanResult->getItem(m_nextItemIndex);
        if (item != nullptr && needsSaving(*item)) {
            const std::string destination = joinPath(folder, item->getOutputName());
            ++m_pendingCount;
            ++m_queuedCount;
            if (!ScanResultItem::isSingleName(item->getOutputName())) {
                // A path would leave the scan folder: such a find is not saved.
                KX_LOG(Log::llError) << "Not saving " << item->getKey() << " as " << destination
                                     << ": not a single file name";
                recordFileFailed(SaveThreadEventFileSaveFailed(item->getKey(), destination, resInvalidParameter));
                ++m_nextItemIndex;
                continue;
            }
            item->releaseWorkFile();
            KX_LOG(Log::llDebug) << "queueSave " << item->getKey() << " -> " << destination << " state "
                                 << RecoveryState::getName(item->getRecoveryState()) << " thumbState "
                                 << ImageState::getName(item->getThumbnailState()) << " previewState "
                                 << ImageState::getName(item->getPreviewState());
            m_saveThread->push(item->getKey(), destination);
        }
        ++m_nextItemIndex;
    }
    if (m_pendingCount == 0) finishSaving();
}

void KXBaseController::pauseSaving() {
    if (m_saveThread) m_savePaused = true;
}

void KXBaseController::resumeSaving() {
    if (!m_saveThread) return;
    m_savePaused = false;
    if (m_pendingCount == 0) queueSave();
}

void KXBaseController::cancelSaving() {
    if (m_saveThread) m_abortCode = resCancelled;
}

uint32_t KXBaseController::countUnsaved() const {
    uint32_t count = 0;
    if (!m_scanResult) return 0;
    for (size_t index = 0; index < m_scanResult->getItemCount(); ++index)
        if (const ScanResultItem* item = m_scanResult->getItem(index); item != nullptr && needsSaving(*item)) ++count;
    return count;
}

uint32_t KXBaseController::countSaved() const {
    uint32_t count = 0;
    if (!m_scanResult) return 0;
    for (size_t index = 0; index < m_scanResult->getItemCount(); ++index)
        if (const ScanResultItem* item = m_scanResult->getItem(index); item != nullptr && item->getSaveResult() == resOK)
            ++count;
    return count;
}

namespace {

// Items some save run saved that `which` takes.
template <typename Which>
uint32_t countSavedItems(ScanResult* result, Which which) {
    uint32_t count = 0;
    if (result == nullptr) return 0;
    for (size_t index = 0; index < result->getItemCount(); ++index)
        if (const ScanResultItem* item = result->getItem(index);
            item != nullptr && item->getSaveResult() == resOK && which(*item))
            ++count;
    return count;
}

}  // namespace

uint32_t KXBaseController::countSavedDamaged() const {
    return countSavedItems(m_scanResult.get(),
                           [](const ScanResultItem& item) { return item.isDamaged() && !item.isEndUnchecked(); });
}

uint32_t KXBaseController::countSavedUnchecked() const {
    return countSavedItems(m_scanResult.get(), [](const ScanResultItem& item) { return item.isEndUnchecked(); });
}

float KXBaseController::getSaveProgress() const {
    if (m_totalCount == 0) return 0.0f;
    return float(m_savedCount + m_failedCount) / float(m_totalCount);
}

void KXBaseController::drainSaveEvents() {
    while (m_saveThread) {
        std::unique_ptr<SaveThreadEvent> event = m_saveThread->popEvent(0);
        if (!event) break;
        switch (event->getKind()) {
        case SaveThreadEvent::kindStarted: handleFileSaveStarted(*event); break;
        case SaveThreadEvent::kindProgress: handleFileSaveProgress(*event); break;
        case SaveThreadEvent::kindFailed:
            handleFileSaveFailed(static_cast<const SaveThreadEventFileSaveFailed&>(*event));
            break;
        case SaveThreadEvent::kindCompleted: handleFileSaveCompleted(*event); break;
        default: break;
        }
    }
}

void KXBaseController::handleFileSaveStarted(const SaveThreadEvent& event) {
    KX_LOG(Log::llDebug) << "handleFileSaveStarted " << event.getDestination();
    if (m_saveEventHandler) m_saveEventHandler->handleFileSaveStarted(event.getSource(), event.getDestination());
}

void KXBaseController::handleFileSaveProgress(const SaveThreadEvent& event) {
    KX_LOG(Log::llDebug) << "handleFileSaveProgress " << event.getDestination();
    if (m_saveEventHandler)
        m_saveEventHandler->handleFileSaveProgress(event.getSource(), event.getDestination(), 0, 0, 0, 0);
}

void KXBaseController::handleFileSaveCompleted(const SaveThreadEvent& event) {
    KX_LOG(Log::llDebug) << "handleFileSaveCompleted " << event.getSource() << " -> " << event.getDestination();
    recordFileSaved(event);
    queueSave();
}

void KXBaseController::recordFileSaved(const SaveThreadEvent& event) {
    if (m_pendingCount > 0) --m_pendingCount;
    ++m_savedCount;
    if (ScanResultItem* item = m_scanResult->findItem(event.getSource())) {
        item->setWorkFilePath(event.getDestination());
        item->setSaveResult(resOK);
        if (item->isEndUnchecked())
            ++m_savedUncheckedCount;
        else if (item->isDamaged())
            ++m_savedDamagedCount;
    }
    const std::string folder = Files::getDirectory(event.getDestination());
    if (std::find(m_savedFolders.begin(), m_savedFolders.end(), folder) == m_savedFolders.end())
        m_savedFolders.push_back(folder);
    if (m_saveEventHandler) m_saveEventHandler->handleFileSaveCompleted(event.getSource(), event.getDestination());
}

void KXBaseController::recordFileFailed(const SaveThreadEventFileSaveFailed& event) {
    ++m_failedCount;
    if (m_pendingCount > 0) --m_pendingCount;
    if (m_saveEventHandler)
        m_saveEventHandler->handleFileSaveFailed(event.getSource(), event.getDestination(), event.getResult(),
                                                 event.getWhy());
}

void KXBaseController::handleFileSaveFailed(const SaveThreadEventFileSaveFailed& event) {
    const ResultCode result = event.getResult();
    KX_LOG(Log::llDebug) << "handleFileSaveFailed " << event.getDestination() << " Result " << int32_t(result);
    // The user is asked whether to try again, into this or another folder.
    if (SaveThread::isFolderFailure(result)) {
        const std::string failedIn = Files::getDirectory(event.getDestination());
        // A file the thread tried in the old folder while the user chose
        // another: it goes there without a question.
        const bool moved = failedIn != getScanDirectory();
        if (!moved) {
            const bool retry = m_saveEventHandler != nullptr &&
                               m_saveEventHandler->askRetrySave(event.getDestination(), result);
            if (!retry) {
                abortSaving(result);
                return;
            }
        }
        // The user may have picked another save folder while answering, or
        // said to go on where the folder was moved or deleted: the scan folder
        // is made here, else every retry into it would fail again.
        makeScanDirectory();
        const std::string folder = getScanDirectory();
        // The files queued for the old folder follow the save to the new one.
        if (folder != failedIn) m_saveThread->redirect(folder);
        const std::string destination = joinPath(folder, Files::getFileName(event.getDestination()));
        KX_LOG(Log::llDebug) << "queueSave " << event.getSource() << " -> " << destination;
        m_saveThread->push(event.getSource(), destination);
        m_saveThread->resume();
        return;
    }
    recordFileFailed(event);
    queueSave();
}

void KXBaseController::stopSaveThread() {
    // The thread's destructor waits for the file in hand and drops the rest.
    m_saveThread->requestStop();
    m_saveThread.reset();
    m_saveEndTime = Utils::currentTime();
}

void KXBaseController::finishSaving() {
    if (!m_saveThread) return;
    stopSaveThread();
    if (m_saveEventHandler) m_saveEventHandler->handleAllFilesSaved();
}

void KXBaseController::collectStoppingSaveEvents() {
    m_saveThread->requestStop();
    for (;;) {
        const bool running = m_saveThread->isRunning();
        std::unique_ptr<SaveThreadEvent> event = m_saveThread->popEvent(running ? 50 : 0);
        if (!event) {
            if (running) continue;
            return;
        }
        switch (event->getKind()) {
        case SaveThreadEvent::kindStarted: handleFileSaveStarted(*event); break;
        case SaveThreadEvent::kindCompleted: recordFileSaved(*event); break;
        case SaveThreadEvent::kindFailed:
            recordFileFailed(static_cast<const SaveThreadEventFileSaveFailed&>(*event));
            break;
        default: break;
        }
    }
}

void KXBaseController::abortSaving(ResultCode code) {
    if (!m_saveThread) return;
    // Files the thread saved while the user was asked, and the one in its
    // hands, are on disk: they count and are listed before the abort.
    collectStoppingSaveEvents();
    stopSaveThread();
    if (m_saveEventHandler) m_saveEventHandler->handleSaveAborted(code);
}

}  // namespace KXApp
