#pragma once
// What the save controller needs of the Save page. UI thread only; paths are
// UTF-8.
#include <cstdint>
#include <string>

#include "framework/ResultCode.h"
#include "recovery-app/SaveFailure.h"

class wxBitmap;
class ScanResultItem;

namespace KXApp {

class SaveUI {
public:
    virtual ~SaveUI() = default;
    // The thumbnail area; an empty bitmap clears it.
    virtual void setPreview(const wxBitmap& bitmap) = 0;
    // The file being saved; empty clears it.
    virtual void setCurrentFile(const std::string& destination) = 0;
    virtual void showCompleted() = 0;
    virtual void showFailed(ResultCode result) = 0;
    // The translated cells of a saved file's row after its name and status.
    struct SavedRow {
        std::u16string size;
        std::u16string type;
        std::u16string camera;
    };
    virtual void addSavedRow(ScanResultItem* item, const std::string& destination, const SavedRow& row) = 0;
    // A file not saved for `result`; `why` tells more where the save could
    // (the reason told is saveFailureReasonId's text, else the result's).
    virtual void addFailedRow(ScanResultItem* item, const std::string& destination, ResultCode result,
                              SaveFailure why) = 0;
    // What the user wants done when files cannot be written into the save
    // folder.
    enum class FolderAnswer { ChooseFolder, Retry, Stop };
    // `fileName` (empty when the check before the run failed) could not be
    // written into `folder` for `result`.
    virtual FolderAnswer askFolderProblem(const std::string& fileName, const std::string& folder,
                                          ResultCode result) = 0;
    // A folder chooser starting at `start`; empty when the user cancelled it.
    virtual std::string chooseFolder(const std::string& start) = 0;
    // Tells why the chosen `folder` was not taken: on the source being
    // recovered (`result` resOK), or not writable for `result`.
    virtual void tellFolderRefused(const std::string& folder, ResultCode result) = 0;
    // Whether to save into `folder` all the same although where its bytes go
    // cannot be told (`why`): it may be the medium being recovered. No by
    // default.
    virtual bool askUntoldPlace(const std::string& folder, const std::string& why) = 0;
    // After a run that left `unsaved` selected files not saved.
    enum class RemainingAnswer { ChooseFolder, Discard, Stay };
    virtual RemainingAnswer askSaveRemaining(uint32_t unsaved) = 0;
    // True: stop saving.
    virtual bool confirmCancel() = 0;
};

}  // namespace KXApp
