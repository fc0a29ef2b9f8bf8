#pragma once
// The burn window: the recorders found at start, one grid row each; Start
// burns the saved finds of the scan folder on the chosen recorder, and the
// window shows the burn's status, figures and write progress until the
// completion or failure message, after which it closes. It cannot be closed
// while a burn runs. The workflow is BurnController's; the rules of the
// controls are in BurnWindowRules. Modal, UI thread only.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "discrec/BurnUI.h"
#include "discrec/MediaState.h"
#include "discrec/PendingFile.h"
#include "widgets/WXPushButtonController.h"

class BurnController;
class wxEraseEvent;
class wxGrid;
class wxGridEvent;
class wxGridRangeSelectEvent;
class wxPanel;
class wxStaticText;

namespace KXApp {
struct SavedFinds;
}

namespace WXUtils {
class TransparentBitmap;
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

namespace KXUI {

class WindowBurn : public wxDialog, public BurnUI {
public:
    WindowBurn() = default;
    WindowBurn(wxWindow* parent, const wxString& caption, const wxSize& size);
    ~WindowBurn() override;

    // Burns `files` (default: every saved find still where it was saved;
    // those that are not are counted and told, with where they went, before
    // Start and at the end). Returns when the window has closed: 4 after the
    // completion or failure message, 16 for Cancel while idle. Ended from
    // outside during a burn (a logout), it stops the burn, tells its end and
    // returns the code it was ended with.
    int run();
    int run(const KXApp::SavedFinds& finds);
    int run(std::deque<PendingFile> files);

    void onStateChanged(BurnState state) override;
    void onWriteProgress(int32_t percent) override;
    void onMediaTooSmall(uint64_t smallestFile) override;
    // A file dialog for the next disc's image file; after a refused answer,
    // says why first.
    std::string askNextImageFile(uint32_t disc, const std::string& refused, ImageFileRefusal why) override;
    // Through the program's controller: the medium chosen for the search.
    bool isOnSearchedMedium(const std::string& path) override;

    // For tests: the controller while run() runs, and the controls.
    BurnController* getController() const { return m_controller; }
    wxGrid* getGrid() const { return m_grid; }
    WXUtils::TransparentButton* getStartButton() const { return m_startButton; }
    WXUtils::TransparentButton* getCancelButton() const { return m_cancelButton; }
    wxStaticText* getStatus() const { return m_status; }

private:
    void createControls();
    void updateControls();
    void refreshRecorderRows();
    int selectedRowCount() const;
    void onClose(wxCloseEvent& event);
    void onSize(wxSizeEvent& event);
    void onSelectCell(wxGridEvent& event);
    void onRangeSelect(wxGridRangeSelectEvent& event);
    void onStart(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onTimer(wxTimerEvent& event);
    void onProgressEraseBackground(wxEraseEvent& event);

    WXUtils::TransparentBitmap* m_image = nullptr;
    wxStaticText* m_header = nullptr;
    wxGrid* m_grid = nullptr;
    WXUtils::TransparentButton* m_startButton = nullptr;
    WXUtils::TransparentText* m_startLabel = nullptr;
    WXUtils::TransparentButton* m_cancelButton = nullptr;
    WXUtils::TransparentText* m_cancelLabel = nullptr;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_statsLine1 = nullptr;
    wxStaticText* m_statsLine2 = nullptr;
    wxPanel* m_progressPanel = nullptr;
    WXUtils::TransparentText* m_progressText = nullptr;
    wxTimer m_timer;
    uint64_t m_lastRecorderRefresh = 0;
    BurnController* m_controller = nullptr;  // owned while run() runs
    std::map<std::string, DiscRec::MediaLoadState> m_mediaStates;
    // The row the burn was started on; -1 before Start.
    int m_burnRow = -1;
    bool m_cancelRequested = false;
    // Saved finds not offered, and the lines that say where they went.
    uint32_t m_leftOutCount = 0;
    std::string m_leftOutLines;
    int32_t m_progress = 0;
    WXUtils::WXPushButtonController m_startButtonController;
    WXUtils::WXPushButtonController m_cancelButtonController;

    wxDECLARE_DYNAMIC_CLASS(WindowBurn);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
