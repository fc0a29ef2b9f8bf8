#pragma once
// Connects one save run to the Save page: the file being saved, a thumbnail of
// the files just saved, the lists of saved and failed files, the retry
// questions and the end of the run. Creating the controller starts the run;
// deleting it does not stop it.
//
// It is the base controller's save listener and the scan-result model's
// listener while it exists (the latter only to learn when a thumbnail it asked
// for has arrived). UI thread only.
#include <cstdint>
#include <string>

#include "recovery-app/SaveEventHandler.h"
#include "recovery-app/ScanResultEventHandler.h"

class ScanResultItem;

namespace KXApp {

class KXBaseController;
class PageHost;
class ScanResult;
class SaveUI;

class SaveController : public SaveEventHandler, public ScanResultEventHandler {
public:
    // `ui`, `host` and `base` outlive the controller.
    SaveController(SaveUI& ui, PageHost& host, KXBaseController& base);
    ~SaveController() override;
    SaveController(const SaveController&) = delete;
    SaveController& operator=(const SaveController&) = delete;

    // Files done (saved or failed) of the files to save, truncated; 0 when
    // there is nothing to save.
    int32_t getProgressPercent() const;
    // No save thread exists (the run ended, or never started).
    bool isFinished() const;
    // The page's stop button: holds the run back while the user is asked, and
    // ends it with resCancelled on yes. Returns the answer.
    bool confirmCancel();

    // SaveEventHandler
    void handleFileSaveStarted(const std::string& source, const std::string& destination) override;
    void handleFileSaveFailed(const std::string& source, const std::string& destination, ResultCode result) override;
    void handleFileSaveCompleted(const std::string& source, const std::string& destination) override;
    void handleFileSaveProgress(const std::string&, const std::string&, uint32_t, uint32_t, uint32_t,
                                uint32_t) override {}
    void handleFileSaveSkipped(const std::string&, const std::string&) override {}
    void handleAllFilesSaved() override;
    void handleSaveAborted(ResultCode result) override;
    bool askRetryOutOfSpace() override;
    bool askRetryWriteError() override;

    // ScanResultEventHandler: only thumbnails matter here.
    void handleItemAdded(ScanResultItem*) override {}
    void handleItemChanged(ScanResultItem*) override {}
    void handleThumbnailChanged(ScanResultItem* item) override;
    void handlePreviewChanged(ScanResultItem*) override {}
    void handleItemRemoved(ScanResultItem*) override {}
    void handleItemRenamed(ScanResultItem*) override {}

private:
    ScanResult& model() const;
    // Run ended: no thumbnail awaited, the page's current file and thumbnail
    // cleared.
    void clearCurrent();

    SaveUI& ui;
    PageHost& host;
    KXBaseController& base;
    // The key of the saved item whose thumbnail is awaited; one at a time.
    std::string pendingThumbnailKey;
};

}  // namespace KXApp
