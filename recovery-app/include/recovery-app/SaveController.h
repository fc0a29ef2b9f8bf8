#pragma once
// Connects the save runs of one visit of the Save page to the page: the file
// being saved, a thumbnail of the files just saved, the lists of saved and
// failed files, the questions when the save folder takes no files (with the
// choice of another folder) and the end of the run. Creating the controller
// checks the save folder and starts the run; deleting it does not stop it.
//
// It is the base controller's save listener and the scan-result model's
// listener while it exists (the latter only to learn when a thumbnail it asked
// for has arrived). UI thread only.
#include <cstdint>
#include <string>

#include "recovery-app/SaveEventHandler.h"
#include "recovery-app/SaveUI.h"
#include "recovery-app/ScanResultEventHandler.h"

class ScanResultItem;

namespace KXApp {

class KXBaseController;
class PageHost;
class ScanResult;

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
    // Next on the page, once no run is going: when selected files are still
    // unsaved, asks whether to save them in another folder and starts that
    // run. True: the page may be left.
    bool offerAnotherFolder();

    // SaveEventHandler
    void handleFileSaveStarted(const std::string& source, const std::string& destination) override;
    void handleFileSaveFailed(const std::string& source, const std::string& destination, ResultCode result,
                              SaveFailure why) override;
    void handleFileSaveCompleted(const std::string& source, const std::string& destination) override;
    void handleFileSaveProgress(const std::string&, const std::string&, uint32_t, uint32_t, uint32_t,
                                uint32_t) override {}
    void handleFileSaveSkipped(const std::string&, const std::string&) override {}
    void handleAllFilesSaved() override;
    void handleSaveAborted(ResultCode result) override;
    bool askRetrySave(const std::string& destination, ResultCode result) override;

    // ScanResultEventHandler: only thumbnails matter here.
    void handleItemAdded(ScanResultItem*) override {}
    void handleItemChanged(ScanResultItem*) override {}
    void handleThumbnailChanged(ScanResultItem* item) override;
    void handlePreviewChanged(ScanResultItem*) override {}
    void handleItemRemoved(ScanResultItem*) override {}
    void handleItemRenamed(ScanResultItem*) override {}

private:
    ScanResult& model() const;
    // The list's cells for a saved find.
    SaveUI::SavedRow savedRowOf(const ScanResultItem& item) const;
    // Checks the save folder (asking for another while it takes no files),
    // then starts a run of the files not saved yet.
    void start();
    // resOK once the save folder takes files; else why not, the user having
    // stopped (resCancelled: a folder on the medium being searched, and the
    // chooser of another cancelled).
    ResultCode ensureWritableFolder();
    // Lets the user choose a folder until one takes files (stored as the save
    // folder: true) or the chooser is cancelled (false).
    bool chooseAnotherFolder();
    // Asks whether to save into `folder` although its place cannot be told;
    // agreed (true): the base controller takes it from now on.
    bool agreeToUntoldPlace(const std::string& folder);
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
