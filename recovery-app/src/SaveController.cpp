/*
 * Runs the saving of found files from the user's side, between the SaveUI, the base controller
 * that does the saving and the scan result. Construction registers the object as event handler of
 * both and starts at once: the folder is settled first, then the base is told to save. From then
 * on the handlers are called with a file's source path, look up its item, record the result and
 * add a row. Questions about the folder loop until a usable one is set or the user gives up. The
 * key of the one awaited thumbnail is the only state kept between events.
 */
#include "recovery-app/SaveController.h"

#include <wx/bitmap.h>

#include "framework/FileSystem.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-app/PageHost.h"
#include "recovery-app/SaveUI.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"

namespace KXApp {

SaveController::SaveController(SaveUI& ui, PageHost& host, KXBaseController& base)
    : ui(ui), host(host), base(base) {
    // Both registrations come before start, so no event of the run it begins can be missed.
    model().setEventHandler(this);
    base.setSaveEventHandler(this);
    start();
}

void SaveController::start() {
    // With nothing left to save the folder is not judged and no question is asked, but startSaving
    // is still called.
    if (base.countUnsaved() > 0) {
        const ResultCode folder = ensureWritableFolder();
        if (folder != resOK) {
            clearCurrent();
            ui.showFailed(folder);
            host.refreshNavigation();
            return;
        }
    }
    const ResultCode started = base.startSaving();
    if (started != resOK) {
        clearCurrent();
        ui.showFailed(started);
    }
    host.refreshNavigation();
}

// Returns resOK only after the current save directory is judged usable. The folder is read anew on
// each pass, because the answers given below can change it. Refusing to choose another folder
// gives resCancelled, while Stop gives the error the judgement reported.
ResultCode SaveController::ensureWritableFolder() {
    for (;;) {
        const std::string folder = base.getSaveDirectory();
        ResultCode result = resOK;
        switch (base.judgeSaveFolder(folder, &result)) {
        case KXBaseController::SaveFolderVerdict::usable: return resOK;
        case KXBaseController::SaveFolderVerdict::onSearchedMedium:
            // A folder remembered from an earlier run, on the medium chosen
            // since: never written to; another folder, or the run stops.
            ui.tellFolderRefused(folder, resOK);
            if (!chooseAnotherFolder()) return resCancelled;
            continue;
        // A yes is only recorded in the base; the loop then judges the same folder again, since it
        // may still turn out not to be writable.
        case KXBaseController::SaveFolderVerdict::placeUntold:
            // Asked, No by default; a No asks for another folder.
            if (agreeToUntoldPlace(folder)) continue;
            if (!chooseAnotherFolder()) return resCancelled;
            continue;
        case KXBaseController::SaveFolderVerdict::notWritable: break;
        }
        switch (ui.askFolderProblem(std::string(), folder, result)) {
        case SaveUI::FolderAnswer::Stop: return result;
        // The return value is not needed: if the chooser was dismissed, the next pass judges the
        // old folder again and, if it still fails, asks again.
        case SaveUI::FolderAnswer::ChooseFolder: chooseAnotherFolder(); break;
        case SaveUI::FolderAnswer::Retry: break;
        }
    }
}

// The save directory is set only after a usable verdict, so a false return leaves it as it was. A
// refused folder brings the chooser back; only an empty choice ends the loop without a folder.
bool SaveController::chooseAnotherFolder() {
    for (;;) {
        const std::string folder = ui.chooseFolder(base.getSaveDirectory());
        if (folder.empty()) return false;
        ResultCode result = resOK;
        KXBaseController::SaveFolderVerdict verdict = base.judgeSaveFolder(folder, &result);
        if (verdict == KXBaseController::SaveFolderVerdict::placeUntold) {
            if (!agreeToUntoldPlace(folder)) continue;
            // The agreement settles just the one verdict, so the folder is judged again, which
            // also refreshes the result shown if it is refused.
            verdict = base.judgeSaveFolder(folder, &result);
        }
        if (verdict != KXBaseController::SaveFolderVerdict::usable) {
            ui.tellFolderRefused(folder, result);
            continue;
        }
        base.setSaveDirectory(folder);
        return true;
    }
}

bool SaveController::agreeToUntoldPlace(const std::string& folder) {
    if (!ui.askUntoldPlace(folder, base.whyPlaceUntold(folder))) return false;
    base.agreeToUntoldPlace(folder);
    return true;
}

// True means nothing holds the caller back: no save thread exists, and either no file is unsaved
// or the user discards the rest. False also covers the case where a new folder was chosen and
// saving has been started again.
bool SaveController::offerAnotherFolder() {
    if (base.hasSaveThread()) return false;
    const uint32_t unsaved = base.countUnsaved();
    if (unsaved == 0) return true;
    switch (ui.askSaveRemaining(unsaved)) {
    case SaveUI::RemainingAnswer::Discard: return true;
    case SaveUI::RemainingAnswer::Stay: return false;
    case SaveUI::RemainingAnswer::ChooseFolder:
        if (chooseAnotherFolder()) start();
        return false;
    }
    return false;
}

SaveController::~SaveController() {
    // A later page's controller may have taken either over already.
    if (model().getEventHandler() == this) model().setEventHandler(nullptr);
    if (base.getSaveEventHandler() == this) base.setSaveEventHandler(nullptr);
}

// The base must hold a scan result for as long as this controller lives, as the destructor comes
// through here too.
ScanResult& SaveController::model() const {
    return *base.getScanResult();
}

SaveUI::SavedRow SaveController::savedRowOf(const ScanResultItem& item) const {
    Translation::Variables variables;
    KXBaseController::exportFileInfoVariables(KXBaseController::shownFileInfo(item), variables);
    return {base.translate("PageSave.FileListSize", variables), base.translate("PageSave.FileListProperties", variables),
            base.translate("PageSave.FileListDevice", variables)};
}

// Failed files count as done, so a run with failures still reaches 100: 3 saved and 1 failed of 8
// give 50. The fraction is cut off, so 2 of 3 give 66. A total of zero is answered first to avoid
// dividing by it.
int32_t SaveController::getProgressPercent() const {
    const uint32_t total = base.getSaveTotalCount();
    if (total == 0) return 0;
    const float done = float(uint32_t(base.getSaveSavedCount()) + uint32_t(base.getSaveFailedCount()));
    return static_cast<int32_t>(done / float(total) * 100.0f);
}

bool SaveController::isFinished() const {
    return !base.hasSaveThread();
}

// Saving is paused while the question is open. The cancel is passed on before resuming, so the run
// is not let go without knowing of it; resuming is needed after either answer.
bool SaveController::confirmCancel() {
    if (!base.hasSaveThread()) return ui.confirmCancel();
    base.pauseSaving();
    const bool cancel = ui.confirmCancel();
    if (cancel) base.cancelSaving();
    base.resumeSaving();
    return cancel;
}

void SaveController::handleFileSaveStarted(const std::string& source, const std::string& destination) {
    ui.setCurrentFile(destination);
    ScanResultItem* item = model().findItem(source);
    // Its thumbnail, else the placeholder of its state: the column is never blank.
    if (item != nullptr) ui.setPreview(item->getThumbnailBitmap());
}

void SaveController::handleFileSaveCompleted(const std::string& source, const std::string& destination) {
    ScanResultItem* item = model().findItem(source);
    if (item == nullptr) return;
    // A thumbnail already loaded is shown at once. Otherwise one is requested only while none is
    // awaited, so files saved in quick succession do not each add a request.
    if (item->getThumbnailState() == ImageState::Loaded) {
        ui.setPreview(item->getThumbnailBitmap());
    } else if (pendingThumbnailKey.empty()) {
        // Decoded from the saved file: the model has moved the item's path.
        item->requestThumbnail();
        pendingThumbnailKey = item->getKey();
    }
    item->setSaveResult(resOK);
    ui.addSavedRow(item, destination, savedRowOf(*item));
}

void SaveController::handleFileSaveFailed(const std::string& source, const std::string& destination,
                                          ResultCode result, SaveFailure why) {
    ScanResultItem* item = model().findItem(source);
    if (item == nullptr) return;
    // The awaited thumbnail is spared: its key is cleared only by its change event or by
    // clearCurrent, and until then no other is requested.
    if (item->getKey() != pendingThumbnailKey && item->getThumbnailState() == ImageState::Generating) {
        item->cancelThumbnail();
    }
    item->setSaveResult(result);
    ui.addFailedRow(item, destination, result, why);
}

// The key is freed whatever state the thumbnail ended in, so one that failed does not block later
// requests. Once the save thread is gone the preview is left alone.
void SaveController::handleThumbnailChanged(ScanResultItem* item) {
    if (item->getKey() != pendingThumbnailKey) return;
    pendingThumbnailKey.clear();
    if (base.hasSaveThread() && item->getThumbnailState() == ImageState::Loaded) {
        ui.setPreview(item->getThumbnailBitmap());
    }
}

// Forgetting the key first makes a late thumbnail be ignored, so it cannot fill the emptied
// preview again.
void SaveController::clearCurrent() {
    pendingThumbnailKey.clear();
    ui.setPreview(wxBitmap());
    ui.setCurrentFile(std::string());
}

void SaveController::handleAllFilesSaved() {
    clearCurrent();
    ui.showCompleted();
}

void SaveController::handleSaveAborted(ResultCode result) {
    clearCurrent();
    ui.showFailed(result);
}

// True asks for another try, false gives the file up. Choosing a folder counts as a retry only
// when a usable one was set; a dismissed chooser brings the question back.
bool SaveController::askRetrySave(const std::string& destination, ResultCode result) {
    for (;;) {
        switch (ui.askFolderProblem(Files::getFileName(destination), Files::getDirectory(destination), result)) {
        case SaveUI::FolderAnswer::Stop: return false;
        case SaveUI::FolderAnswer::Retry: return true;
        case SaveUI::FolderAnswer::ChooseFolder:
            if (chooseAnotherFolder()) return true;
            break;
        }
    }
}

}  // namespace KXApp
