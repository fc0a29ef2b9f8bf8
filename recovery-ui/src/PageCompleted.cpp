/*
 * Reports how many finds were saved and in which folders, and offers to open the folder, start
 * again or burn a disc. The constructor creates the controls with placeholder texts;
 * applyGraphics, applyTranslation and updateState then supply look, wording and button state, and
 * need those controls to exist. Counts and folders are not stored in the page but asked of the
 * KXController at each call, so what is shown is as fresh as the last call. The button handlers
 * look the controller up again and do nothing without it.
 */
#include "recovery-ui/PageCompleted.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "UiText.h"
#include "discrec/Recorder.h"
#include "framework/LogEntry.h"
#include "recovery-app/SavedFinds.h"
#include "recovery-app/ScanResult.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/PageKind.h"
#include "recovery-ui/SavedFindsText.h"
#include "recovery-ui/WindowBurn.h"
#include "recovery-ui/WindowMain.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace KXUI {

namespace {
constexpr wxWindowID kCompletedPageId = 10022;
constexpr wxWindowID kLeftPanelId = 10040;
constexpr wxWindowID kContentPanelId = 10041;
constexpr wxWindowID kRightPanelId = 10042;
constexpr wxWindowID kOpenId = 10043;
constexpr wxWindowID kBurnId = 10109;
constexpr wxWindowID kRestartId = 10110;
constexpr long kCompletedPageStyle = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL;
constexpr long kCompletedPanelStyle = wxTAB_TRAVERSAL | wxNO_BORDER;
// Wrapping width of the information text.
constexpr int kCompletedWrapWidth = 520;

// Pins a panel to a configured width. Equal minimum and maximum widths stop the sizer from
// changing it, while -1 leaves the height free. A negative configured value leaves the panel as
// the sizer makes it.
void fixWidth(wxPanel* panel, const std::string& path) {
    const int width = oemInt(path);
    if (width < 0) return;
    panel->SetSize(-1, -1, width, -1, wxSIZE_USE_EXISTING);
    panel->SetMinSize(wxSize(width, -1));
    panel->SetMaxSize(wxSize(width, -1));
}
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(PageCompleted, BasePage);

wxBEGIN_EVENT_TABLE(PageCompleted, BasePage)
    EVT_BUTTON(kOpenId, PageCompleted::onOpenResult)
    EVT_BUTTON(kRestartId, PageCompleted::onRestart)
    EVT_BUTTON(kBurnId, PageCompleted::onBurn)
wxEND_EVENT_TABLE()

PageCompleted::PageCompleted(wxWindow* parent, const wxSize& size) {
    // Command events from the controls stop at this page instead of travelling on to the parent
    // window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, kCompletedPageId, wxDefaultPosition, size, kCompletedPageStyle);
    createControls();
    CentreOnParent(wxBOTH);
}

void PageCompleted::createControls() {
    auto* page = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(page);
    m_leftPanel = new wxPanel(this, kLeftPanelId, wxDefaultPosition, wxDefaultSize, kCompletedPanelStyle, "panel");
    // The side panels have proportion 0 and the content panel 1, so the middle takes what the
    // sides leave: a page 900 wide with sides of 150 has 600 for the content. The border of 5 has
    // no effect without a direction flag such as wxALL.
    page->Add(m_leftPanel, 0, wxEXPAND, 5);
    m_contentPanel = new wxPanel(this, kContentPanelId, wxDefaultPosition, wxDefaultSize, kCompletedPanelStyle, "panel");
    page->Add(m_contentPanel, 1, wxEXPAND, 5);
    auto* content = new wxBoxSizer(wxVERTICAL);
    m_contentPanel->SetSizer(content);
    content->Add(5, 20, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    // Without auto-resizing the label keeps the width the sizer gives it, and the text is centred
    // within that width rather than shrinking the control to fit each new text.
    m_infoLabel = new wxStaticText(m_contentPanel, wxID_STATIC, "LabelInfoText", wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE, "staticText");
    content->Add(m_infoLabel, 1, wxEXPAND | wxALL, 5);
    content->Add(5, 20, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    auto* actions = new wxBoxSizer(wxHORIZONTAL);
    content->Add(actions, 0, wxEXPAND, 5);

    // Builds one button with its caption below and hands both back through the reference
    // parameters, so the members are set here. Proportion 1 gives the columns equal shares of the
    // row's spare width.
    const auto column = [&](wxWindowID id, const char* label, WXUtils::TransparentButton*& button,
                            WXUtils::TransparentText*& caption) {
        auto* box = new wxBoxSizer(wxVERTICAL);
        actions->Add(box, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        button = new WXUtils::TransparentButton(m_contentPanel, id);
        box->Add(button, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        caption = new WXUtils::TransparentText(m_contentPanel, label, wxDefaultSize, 0);
        box->Add(caption, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    };
    column(kOpenId, "LabelOpen", m_openButton, m_openLabel);
    column(kRestartId, "LabelRestart", m_restartButton, m_restartLabel);
    column(kBurnId, "LabelBurn", m_burnButton, m_burnLabel);
    // This spacer and the information label both have proportion 1 and share the spare height
    // equally, which keeps the buttons from sticking to the bottom edge.
    content->Add(5, 20, 1, wxALIGN_CENTER_HORIZONTAL, 5);
    m_rightPanel = new wxPanel(this, kRightPanelId, wxDefaultPosition, wxDefaultSize, kCompletedPanelStyle, "panel");
    page->Add(m_rightPanel, 0, wxEXPAND, 5);
}

void PageCompleted::applyGraphics() {
    const Group& root = oemRoot();
    m_openButtonController.attachTo(m_openButton);
    m_restartButtonController.attachTo(m_restartButton);
    m_burnButtonController.attachTo(m_burnButton);
    WXUtils::readPushButtonGraphics(root.getGroup("UI/Graphics/PageCompleted/ButtonOpen"), m_openButtonController);
    WXUtils::readPushButtonGraphics(root.getGroup("UI/Graphics/PageCompleted/ButtonRestart"),
                                    m_restartButtonController);
    WXUtils::readPushButtonGraphics(root.getGroup("UI/Graphics/PageCompleted/ButtonBurn"), m_burnButtonController);
    for (wxWindow* window : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(m_leftPanel),
                             static_cast<wxWindow*>(m_contentPanel), static_cast<wxWindow*>(m_rightPanel)})
        applyStyle(window, "Main");
    for (wxWindow* window : {static_cast<wxWindow*>(m_openLabel), static_cast<wxWindow*>(m_burnLabel),
                             static_cast<wxWindow*>(m_restartLabel)})
        applyStyle(window, "ButtonLabel");
    applyStyle(m_infoLabel, "GenericText");
    fixWidth(m_leftPanel, "UI/Config/Completed/LeftAreaWidth");
    fixWidth(m_rightPanel, "UI/Config/Completed/RightAreaWidth");
    // A button and its caption are shown or hidden together, or a caption would stand there alone.
    // The burn pair has no such switch here; updateState just disables it.
    const bool showOpen = oemSwitch("Settings/ShowOpenResult");
    m_openButton->Show(showOpen);
    m_openLabel->Show(showOpen);
    const bool showRestart = oemSwitch("Settings/ShowRestart");
    m_restartButton->Show(showRestart);
    m_restartLabel->Show(showRestart);
    // Panel widths and visibility have changed above, and the sizers take notice of that at the
    // next layout.
    Layout();
}

void PageCompleted::applyTranslation() {
    m_openLabel->SetLabel(tr("PageCompleted.LabelOpen"));
    m_restartLabel->SetLabel(tr("PageCompleted.LabelRestart"));
    m_burnLabel->SetLabel(tr("PageCompleted.LabelBurn"));
    // The captions are measured with their new texts before Layout places them.
    for (WXUtils::TransparentText* label : {m_openLabel, m_restartLabel, m_burnLabel}) label->measureText(180, false);
    m_infoLabel->SetLabel(infoText());
    // Wrap puts line breaks into the current label, so it has to follow SetLabel and be repeated
    // for each new text.
    m_infoLabel->Wrap(kCompletedWrapWidth);
    Layout();
}

wxString PageCompleted::infoText() const {
    KXController* controller = KXController::get();
    // A missing controller counts as nothing saved, which leads to the plain text below and keeps
    // the other branch from using a null pointer.
    const uint32_t saved = controller != nullptr ? controller->countSaved() : 0;
    wxString text;
    if (saved == 0) {
        text = tr("PageCompleted.LabelInfoTextNoneSaved");
    } else {
        // Each folder with the finds it holds now.
        const SavedFindsText where(*controller, KXApp::locateSavedFinds(*controller->getScanResult()));
        Translation::Variables variables;
        SavedFindsText::assignSavedCounts(variables, saved, controller->countSavedDamaged(),
                                          controller->countSavedUnchecked());
        variables.assign("Folder", where.foldersText());
        text = tr("PageCompleted.LabelInfoText", variables);
    }
    // The finds the scan left out were never offered for saving: told here too.
    if (const uint64_t leftOut = controller != nullptr ? controller->getFindsNotOffered() : 0; leftOut > 0) {
        Translation::Variables variables;
        variables.assign("LeftOutCount", std::to_string(leftOut));
        text += "\n\n" + tr("Generic.FindsLeftOut", variables);
    }
    return text;
}

void PageCompleted::updateState() {
    KXController* controller = KXController::get();
    const bool saved = controller != nullptr && controller->countSaved() > 0;
    // Burning needs both a system that can record and at least one saved find; opening the folder
    // needs just the saved find. Restart is left enabled in either case.
    const bool recording = DiscRec::isRecordingSupported();
    // Nothing saved, nothing to burn: a burn would use up a disc for no file.
    m_burnButton->Enable(recording && saved);
    m_burnLabel->Enable(recording && saved);
    m_openButton->Enable(saved);
    m_openLabel->Enable(saved);
}

void PageCompleted::onOpenResult(wxCommandEvent&) {
    KXController* controller = KXController::get();
    if (controller == nullptr) return;
    // The first folder that still holds saved finds, looked at now; one
    // moved away, deleted or replaced by a link is told, never opened.
    std::string why;
    const std::string folder =
        controller->getScanResult() == nullptr
            ? std::string()
            : SavedFindsText(*controller, KXApp::locateSavedFinds(*controller->getScanResult())).folderToOpen(why);
    // An empty folder has two meanings. Without a scan result there is no reason text and the
    // click ends silently; with a reason in why, it is logged and shown to the user.
    if (folder.empty()) {
        if (why.empty()) return;
        KX_LOG(Log::llWarning) << "Not opening the scan folder: " << why;
        controller->showMessage(Utils::fromUTF8(why), controller->translate("PageCompleted.OpenFailedTitle"), 0x4,
                                controller->getMainWindow());
        return;
    }
    controller->openFolder(folder);
}

void PageCompleted::onRestart(wxCommandEvent&) {
    KXController* controller = KXController::get();
    if (controller == nullptr) return;
    // The old results are cleared before the page change is requested, so the welcome page does
    // not start with the finds of the finished scan.
    if (KXApp::ScanResult* results = controller->getScanResult()) results->clear();
    // The change waits until this handler has returned: it destroys the page.
    controller->showPage(pkWelcome);
}

void PageCompleted::onBurn(wxCommandEvent&) {
    KXController* controller = KXController::get();
    if (controller == nullptr) return;
    KX_LOG(Log::llDebug) << "Creating WindowBurn";
    // The window belongs to the main window, not to this page, and lives on the stack until run
    // has returned.
    WindowBurn window(controller->getMainWindow(), "WindowBurn", wxSize(500, 300));
    KX_LOG(Log::llDebug) << "Running WindowBurn";
    window.run();
}

}  // namespace KXUI
