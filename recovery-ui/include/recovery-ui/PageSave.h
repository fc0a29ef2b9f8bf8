#pragma once
// The page on which the chosen finds are saved: a picture of the file being
// saved, the progress bar with its text, the status line, the destination
// folder, the list of saved and failed files and a Stop button. The page holds
// no saving logic: its SaveController (created on the first idle event after
// the page was shown) runs the save and calls the page back through SaveUI.
// Back is never offered; Next once saving has ended. UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "recovery-app/SaveUI.h"
#include "recovery-ui/BasePage.h"
#include "widgets/WXPushButtonController.h"

class wxCommandEvent;
class wxEraseEvent;
class wxListCtrl;
class wxStaticBitmap;
class wxStaticText;

namespace KXApp {
class SaveController;
}
namespace Translation {
class Variables;
}
namespace WXUtils {
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

namespace KXUI {

class PageSave : public BasePage, public KXApp::SaveUI {
public:
    PageSave() = default;
    PageSave(wxWindow* parent, const wxSize& size);
    ~PageSave() override;

    void applyGraphics() override;
    void applyTranslation() override;
    void updateState() override;
    void refreshData() override {}
    bool isBackEnabled() override { return false; }
    bool isNextEnabled() override;
    // Unsaved files left: asks whether to save them in another folder first.
    bool canGoNext() override;
    void createSaveController() override;

    // KXApp::SaveUI
    void setPreview(const wxBitmap& bitmap) override;
    void setCurrentFile(const std::string& destination) override;
    void showCompleted() override;
    void showFailed(ResultCode result) override;
    void addSavedRow(ScanResultItem* item, const std::string& destination, const SavedRow& cells) override;
    void addFailedRow(ScanResultItem* item, const std::string& destination, ResultCode result,
                      KXApp::SaveFailure why) override;
    FolderAnswer askFolderProblem(const std::string& fileName, const std::string& folder, ResultCode result) override;
    std::string chooseFolder(const std::string& start) override;
    void tellFolderRefused(const std::string& folder, ResultCode result) override;
    bool askUntoldPlace(const std::string& folder, const std::string& why) override;
    RemainingAnswer askSaveRemaining(uint32_t unsaved) override;
    bool confirmCancel() override;

    // "Running" until the first run has its controller or has ended (its
    // folder check may ask first); "Ended" is "stopped" after a run that
    // stopped or failed.
    void addHeaderVariables(Translation::Variables& variables) const override;

    // For tests.
    wxListCtrl* getFileList() const { return m_fileList; }
    wxStaticText* getStatusLabel() const { return m_statusLabel; }
    wxStaticText* getDestinationLabel() const { return m_destinationLabel; }
    WXUtils::TransparentText* getProgressText() const { return m_progressText; }
    WXUtils::TransparentButton* getStopButton() const { return m_stopButton; }
    int32_t getProgressPercent() const { return m_progressPercent; }

private:
    void createControls();
    void updateProgress();
    void addCountVariables(Translation::Variables& variables) const;
    // The text key of an end: `keyPrefix` + "SomeErrors" when files failed, else "NoErrors".
    static std::string withErrorsSuffix(const std::string& keyPrefix);
    // Shows the end text `key` and updates the buttons.
    void showEnd(const std::string& key, const Translation::Variables& variables);
    void sizeColumns(int count);
    void appendRow(const std::string& destination);
    int32_t ask(const std::string& caption, const std::string& message, int32_t flags,
                const Translation::Variables& variables);
    void onStop(wxCommandEvent& event);
    void onProgressPanelErase(wxEraseEvent& event);

    wxStaticBitmap* m_previewBitmap = nullptr;
    wxStaticText* m_progressPrefixLabel = nullptr;
    wxWindow* m_progressPanel = nullptr;
    WXUtils::TransparentText* m_progressText = nullptr;
    wxStaticText* m_statusPrefixLabel = nullptr;
    wxStaticText* m_statusLabel = nullptr;
    wxStaticText* m_destinationPrefixLabel = nullptr;
    wxStaticText* m_destinationLabel = nullptr;
    bool m_ended = false;    // a run has shown its end
    bool m_startingSave = false;  // createSaveController is building the controller
    bool m_stopped = false;  // the last run stopped or failed
    wxListCtrl* m_fileList = nullptr;
    WXUtils::TransparentButton* m_stopButton = nullptr;
    WXUtils::WXPushButtonController m_stopButtonController;
    // Deleted once, in the destructor.
    std::unique_ptr<KXApp::SaveController> m_saveController;
    int32_t m_progressPercent = 0;

    wxDECLARE_DYNAMIC_CLASS(PageSave);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
