#include "recovery-app/SaveController.h"

#include <wx/bitmap.h>

#include "recovery-app/KXBaseController.h"
#include "recovery-app/PageHost.h"
#include "recovery-app/SaveUI.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"

namespace KXApp {

SaveController::SaveController(SaveUI& ui, PageHost& host, KXBaseController& base)
    : ui(ui), host(host), base(base) {
    model().setEventHandler(this);
    base.setSaveEventHandler(this);
    host.refreshNavigation();
    base.startSaving();
}

SaveController::~SaveController() {
    // A later page's controller may have taken either over already.
    if (model().getEventHandler() == this) model().setEventHandler(nullptr);
    if (base.getSaveEventHandler() == this) base.setSaveEventHandler(nullptr);
}

ScanResult& SaveController::model() const {
    return *base.getScanResult();
}

int32_t SaveController::getProgressPercent() const {
    const uint32_t total = base.getSaveTotalCount();
    if (total == 0) return 0;
    const float done = float(uint32_t(base.getSaveSavedCount()) + uint32_t(base.getSaveFailedCount()));
    return static_cast<int32_t>(done / float(total) * 100.0f);
}

bool SaveController::isFinished() const {
    return !base.hasSaveThread();
}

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
    if (item->getThumbnailState() == ImageState::Loaded) {
        ui.setPreview(item->getThumbnailBitmap());
    } else if (pendingThumbnailKey.empty()) {
        // Decoded from the saved file: the model has moved the item's path.
        item->requestThumbnail();
        pendingThumbnailKey = item->getKey();
    }
    item->setSaveResult(resOK);
    ui.addSavedRow(item, destination);
}

void SaveController::handleFileSaveFailed(const std::string& source, const std::string& destination,
                                          ResultCode result) {
    ScanResultItem* item = model().findItem(source);
    if (item == nullptr) return;
    if (item->getKey() != pendingThumbnailKey && item->getThumbnailState() == ImageState::Generating) {
        item->cancelThumbnail();
    }
    item->setSaveResult(result);
    ui.addFailedRow(item, destination, result);
}

void SaveController::handleThumbnailChanged(ScanResultItem* item) {
    if (item->getKey() != pendingThumbnailKey) return;
    pendingThumbnailKey.clear();
    if (base.hasSaveThread() && item->getThumbnailState() == ImageState::Loaded) {
        ui.setPreview(item->getThumbnailBitmap());
    }
}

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

bool SaveController::askRetryOutOfSpace() {
    return ui.askOutOfSpace();
}

bool SaveController::askRetryWriteError() {
    return ui.askWriteError();
}

}  // namespace KXApp
