#pragma once
// The page on which a scan runs: the strip of finds, a large preview of the
// selected find, the line telling the unreadable areas met (once one was), the
// progress bar with its text, the selected or hovered
// find's meta information and the Pause, Resume and Stop buttons.
//
// The page holds no scan logic: its ScanController (created on the first idle
// event after the page was shown) runs the scan and calls the page back
// through ScanUI; the page polls the scan's state on the controller's tick.
// UI thread only.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <wx/bitmap.h>

#include "recovery-app/ScanUI.h"
#include "recovery-ui/BasePage.h"
#include "recovery-ui/ScanPageState.h"
#include "widgets/WXPushButtonController.h"

class wxEraseEvent;
class wxCommandEvent;
class wxStaticBitmap;

namespace KXApp {
class ScanController;
}
namespace WXUtils {
class TransparentButton;
class TransparentText;
class WXThumbnails;
}  // namespace WXUtils

namespace KXUI {

class PageScan : public BasePage, public KXApp::ScanUI {
public:
    using MetaInfoRow = std::pair<WXUtils::TransparentText*, WXUtils::TransparentText*>;

    PageScan() = default;
    PageScan(wxWindow* parent, const wxSize& size);
    ~PageScan() override;

    void applyGraphics() override;
    void applyTranslation() override;
    void updateState() override;
    void refreshData() override;
    bool isBackEnabled() override;
    bool isNextEnabled() override;
    // After a finished scan asks before discarding the results; No keeps them.
    bool canGoBack() override;
    void onTimer() override;
    void createScanController() override;

    // KXApp::ScanUI
    void showMetaInfo(ScanResultItem* item) override;
    void setPreview(const wxBitmap& bitmap) override;
    WXUtils::ThumbnailStrip& getThumbnails() override;

    // For tests: the state shown and the controls.
    ScanPageState getState() const;
    // "Ended": "stopped" after Stop, "failed" after a scan that ended early;
    // "NoneFound" once it has ended without a find.
    void addHeaderVariables(Translation::Variables& variables) const override;
    KXApp::ScanController* getScanController() const { return m_controller.get(); }
    int32_t getProgressPercent() const { return m_percent; }
    WXUtils::TransparentText* getProgressLabel() const { return m_progressLabel; }
    // The lines telling the unreadable areas met and the finds left out
    // (not offered by the engine); hidden while there is neither.
    WXUtils::TransparentText* getUnreadableAreasLabel() const { return m_areasLabel; }
    WXUtils::TransparentButton* getPauseButton() const { return m_pause; }
    WXUtils::TransparentButton* getResumeButton() const { return m_resume; }
    WXUtils::TransparentButton* getStopButton() const { return m_stop; }
    wxStaticBitmap* getPreviewControl() const { return m_previewBitmap; }
    const std::vector<MetaInfoRow>& getMetaInfoRows() const { return m_rows; }
    WXUtils::TransparentText* getMetaInfoHeader() const { return m_header; }

private:
    void createControls();
    void updateProgress(int32_t percent, const std::string& stateWord);
    void updateScanNotes();
    // The notes' line as tall as its text wrapped at the width it was given.
    void fitNotesHeight();
    void showScaledPreview();
    void fitMetaInfoValues();
    // The height the information panel may take above the buttons; 0 before
    // the page has its size.
    int metaInfoRoom() const;
    void onPause(wxCommandEvent& event);
    void onResume(wxCommandEvent& event);
    void onStop(wxCommandEvent& event);
    void paintProgressBar(wxEraseEvent& event);

    WXUtils::WXThumbnails* m_strip = nullptr;
    wxWindow* m_previewPanel = nullptr;
    wxStaticBitmap* m_previewBitmap = nullptr;
    wxWindow* m_progressPanel = nullptr;
    WXUtils::TransparentText* m_progressLabel = nullptr;
    WXUtils::TransparentText* m_areasLabel = nullptr;
    wxWindow* m_separator = nullptr;
    wxWindow* m_metaPanel = nullptr;
    WXUtils::TransparentText* m_header = nullptr;
    WXUtils::TransparentText* m_prefixes[8] = {};
    WXUtils::TransparentText* m_values[8] = {};
    WXUtils::TransparentButton* m_pause = nullptr;
    WXUtils::TransparentButton* m_resume = nullptr;
    WXUtils::TransparentButton* m_stop = nullptr;

    // Deleted once, here in the page (not on the window's destroy event,
    // which the toolkit delivers after the destructor has run).
    std::unique_ptr<KXApp::ScanController> m_controller;
    bool m_startingScan = false;  // inside createScanController
    bool m_previewChanged = false;
    wxBitmap m_preview;
    int32_t m_percent = 0;
    WXUtils::WXPushButtonController m_pauseController;
    WXUtils::WXPushButtonController m_resumeController;
    WXUtils::WXPushButtonController m_stopController;
    std::vector<MetaInfoRow> m_rows;
    wxString m_fullValues[8];  // the values before they were fitted

    wxDECLARE_DYNAMIC_CLASS(PageScan);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
