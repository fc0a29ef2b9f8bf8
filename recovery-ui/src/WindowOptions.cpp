/*
 * Shows the modal options dialog, where the user picks a language and sets up the debug log. The
 * values live in an OptionsLogic object: each handler passes its change there, and updateState
 * then enables or disables controls to match. Callers use run(), which fills the controls, shows
 * the dialog and applies the choices only after OK. It returns true if that succeeded, and the
 * main window then redraws itself with the new settings.
 */
#include "recovery-ui/WindowOptions.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "UiText.h"
#include "framework/FileSystem.h"
#include "gui/OwnerPlacement.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/PathChooser.h"

namespace KXUI {

namespace {
constexpr wxWindowID kOptionsDialogId = 10045;
constexpr wxWindowID kLanguageId = 10046;
constexpr wxWindowID kDebugLogId = 10047;
constexpr wxWindowID kFilePanelId = 10048;
constexpr wxWindowID kBrowseId = 10050;
constexpr wxWindowID kOkId = 10051;
constexpr wxWindowID kOptionsCancelId = 10052;
// The dialog's own results, given to EndModal and compared in run, where a value other than
// kOptionsResultOk counts as cancelled.
constexpr int kOptionsResultOk = 4;
constexpr int kOptionsResultCancel = 16;
}  // namespace

wxBEGIN_EVENT_TABLE(WindowOptions, wxDialog)
    EVT_CHOICE(kLanguageId, WindowOptions::onLanguageSelected)
    EVT_CHECKBOX(kDebugLogId, WindowOptions::onDebugLogToggled)
    EVT_BUTTON(kBrowseId, WindowOptions::onBrowseDebugLog)
    EVT_BUTTON(kOkId, WindowOptions::onOK)
    EVT_BUTTON(kOptionsCancelId, WindowOptions::onCancel)
wxEND_EVENT_TABLE()

WindowOptions::WindowOptions(wxWindow* parent, OptionsSettings& settings, const wxString& title, const wxSize& size)
    : m_logic(std::make_unique<OptionsLogic>(settings)) {
    // The base is default-constructed and created in a second step, so that this style is in place
    // before the window exists. It stops command events at the dialog instead of letting them
    // travel on to the parent frame.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    // The style has no close box, so the user leaves by OK, Cancel or Escape.
    wxDialog::Create(parent, kOptionsDialogId, title, wxDefaultPosition, size, wxCAPTION | wxTAB_TRAVERSAL, "dialog");
    createControls();
}

WindowOptions::~WindowOptions() = default;

void WindowOptions::createControls() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    const int captionFlags = wxALIGN_CENTER_VERTICAL | wxALL;

    m_languageRow = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_languageRow, 0, wxEXPAND | wxALL, 5);
    m_languageCaption = new wxStaticText(this, wxID_STATIC, "LabelLanguage");
    // Each of the three rows splits its width 10 to 20 between caption and control, which lines up
    // the columns. Leaving borders aside, 600 pixels become 200 and 400.
    m_languageRow->Add(m_languageCaption, 10, captionFlags, 5);
    m_languageList = new wxChoice(this, kLanguageId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                  wxDefaultValidator, "choice");
    m_languageRow->Add(m_languageList, 20, captionFlags, 5);

    auto* debugRow = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(debugRow, 0, wxEXPAND | wxALL, 5);
    m_debugLogCaption = new wxStaticText(this, wxID_STATIC, "LabelDebugLog");
    debugRow->Add(m_debugLogCaption, 10, captionFlags, 5);
    m_debugLogCheck = new wxCheckBox(this, kDebugLogId, "CBDebugLog", wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "check");
    m_debugLogCheck->SetValue(false);
    debugRow->Add(m_debugLogCheck, 20, captionFlags, 5);

    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(fileRow, 0, wxEXPAND | wxALL, 5);
    m_debugLogFileCaption = new wxStaticText(this, wxID_STATIC, "LabelDebugLogFilePrefix");
    fileRow->Add(m_debugLogFileCaption, 10, captionFlags, 5);
    m_debugLogFilePanel = new wxPanel(this, kFilePanelId, wxDefaultPosition, wxDefaultSize,
                                      wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    fileRow->Add(m_debugLogFilePanel, 20, wxALIGN_CENTER_VERTICAL, 5);
    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_debugLogFilePanel->SetSizer(panelSizer);
    // A new label neither resizes this text nor widens the dialog. A path that is too long is
    // shortened in the middle, so its beginning and the file name stay readable.
    m_debugLogFileValue = new wxStaticText(m_debugLogFilePanel, wxID_STATIC, "LabelDebugLogFileValue",
                                           wxDefaultPosition, wxDefaultSize,
                                           wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    panelSizer->Add(m_debugLogFileValue, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_browseButton = new wxButton(m_debugLogFilePanel, kBrowseId, "ButtonDebugLogFile", wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "button");
    panelSizer->Add(m_browseButton, 0, wxFIXED_MINSIZE | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(buttonRow, 0, wxALIGN_RIGHT | wxALL, 5);
    m_okButton = new wxButton(this, kOkId, "ButtonOK", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    buttonRow->Add(m_okButton, 0, wxFIXED_MINSIZE | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_cancelButton = new wxButton(this, kOptionsCancelId, "ButtonCancel", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "button");
    buttonRow->Add(m_cancelButton, 0, wxFIXED_MINSIZE | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Cancel does not use the id wxID_CANCEL, so the dialog must be told which button Escape
    // presses. A Close() call, such as the one from the main window's onClose, takes the same way
    // and ends in onCancel.
    SetEscapeId(kOptionsCancelId);
}

// Loads skin, values and texts into the controls. It has to run before the dialog is shown,
// because the constructor leaves an empty list and placeholder labels.
void WindowOptions::prepare() {
    applyStyle(this, "Main");
    applyStyle(m_debugLogFilePanel, "Main");
    for (wxWindow* button : {m_okButton, m_cancelButton, m_browseButton}) applyStyle(button, "TextButton");
    for (wxWindow* text : {m_languageCaption, m_debugLogCaption, m_debugLogFileCaption, m_debugLogFileValue})
        applyStyle(text, "GenericText");

    m_languageList->Clear();
    // Entries are appended in the order of getLanguages() and the list is not sorted, so a list
    // index is also an index into the languages. onLanguageSelected and SetSelection rely on this.
    // The list owns the client data objects and deletes them.
    for (const OptionsLogic::Language& language : m_logic->getLanguages())
        m_languageList->Append(wxString::FromUTF8(language.name), new wxStringClientData(wxString::FromUTF8(language.id)));
    // A negative selection means that no language matches, and the list then opens with nothing
    // selected.
    if (m_logic->getSelection() >= 0) m_languageList->SetSelection(m_logic->getSelection());
    m_debugLogCheck->SetValue(m_logic->isDebugLogEnabled());
    m_debugLogFileValue->SetLabel(wxString::FromUTF8(m_logic->getDebugLogFile()));
    if (!m_logic->showLanguageChoice()) {
        m_languageCaption->Hide();
        m_languageList->Hide();
    }
    updateState();
    applyTranslation();
    // Room for a long path without the window growing past the screen.
    m_debugLogFileValue->SetMinSize(wxSize(260, -1));
    // Comes last because it needs the final fonts, texts and hidden controls. It replaces the size
    // passed to the constructor.
    Fit();
}

bool WindowOptions::run() {
    prepare();
    // Whole and over the main window once the window manager has framed it.
    Application::keepCentredOnParent(*this, GetClientSize());
    // The logic is asked to apply its values only after OK, when the modal loop has ended. The
    // caller cannot tell from false whether the user cancelled or apply failed.
    if (ShowModal() != kOptionsResultOk) return false;
    return m_logic->apply();
}

// Call this after each change to the logic or the tick box. The file row follows the tick box,
// while the logic alone decides whether OK may be pressed.
void WindowOptions::updateState() {
    const bool ticked = m_debugLogCheck->GetValue();
    m_debugLogFileCaption->Enable(ticked);
    m_debugLogFileValue->Enable(ticked);
    m_browseButton->Enable(ticked);
    m_okButton->Enable(m_logic->isOkEnabled());
}

void WindowOptions::applyTranslation() {
    m_languageCaption->SetLabel(tr("WindowOptions.LabelLanguage"));
    m_debugLogCaption->SetLabel(tr("WindowOptions.LabelDebugLog"));
    // The box has no text of its own because its caption stands in the left column; this removes
    // the placeholder.
    m_debugLogCheck->SetLabel(wxEmptyString);
    m_debugLogFileCaption->SetLabel(tr("WindowOptions.LabelDebugLogFile"));
    m_browseButton->SetLabel(tr("WindowOptions.ButtonDebugLogFile"));
    m_okButton->SetLabel(tr("WindowOptions.ButtonOK"));
    m_cancelButton->SetLabel(tr("WindowOptions.ButtonCancel"));
    SetTitle(tr("WindowOptions.Title"));
}

void WindowOptions::onLanguageSelected(wxCommandEvent&) {
    // The choice goes to the logic before the labels are fetched again, so the texts are looked up
    // with the new language already selected.
    m_logic->select(m_languageList->GetSelection());
    applyTranslation();
    updateState();
}

void WindowOptions::onDebugLogToggled(wxCommandEvent&) {
    m_logic->setDebugLogEnabled(m_debugLogCheck->GetValue());
    updateState();
}

void WindowOptions::onBrowseDebugLog(wxCommandEvent&) {
    const std::string current = m_logic->getDebugLogFile();
    const wxString title = tr("WindowOptions.DebugLogBrowseMessage");
    // The lambda borrows the local variables by reference, so it is valid only during this call.
    // It opens the file selector at the folder and name of the current log file.
    const wxString chosen = choosePath(this, title, wxString::FromUTF8(current), [&] {
        return wxFileSelector(title, wxString::FromUTF8(Files::getDirectory(current)),
                              wxString::FromUTF8(Files::getFileName(current)), wxEmptyString, "*.log",
                              wxFD_SAVE | wxFD_OVERWRITE_PROMPT, this);
    }, true);
    // An empty path means that the user cancelled; the log file set before is kept.
    if (chosen.empty()) return;
    // The logic holds paths as UTF-8, hence the conversion here and the FromUTF8 calls where a
    // path is shown.
    m_logic->setDebugLogFile(chosen.utf8_string());
    m_debugLogFileValue->SetLabel(chosen);
    updateState();
}

void WindowOptions::onOK(wxCommandEvent&) {
    // A log file that cannot be written is said here, and the window stays.
    const ResultCode log = m_logic->checkDebugLogFile();
    if (log != resOK) {
        // The controller is needed only to show the message. Without one the text is left out, but
        // the return below still keeps the dialog open.
        if (KXController* controller = KXController::get()) {
            Translation::Variables variables;
            variables.assign("Filename", m_logic->getDebugLogFile());
            variables.assign("Reason", controller->getResultText(log));
            controller->showMessage(controller->translateWith("WindowOptions.DebugLogNotWritableMessage", variables),
                                    controller->translateWith("WindowOptions.DebugLogNotWritableTitle", variables),
                                    KXApp::PageHost::messageOk, this);
        }
        return;
    }
    EndModal(kOptionsResultOk);
}

// Ends the loop with a result that makes run return false without calling apply.
void WindowOptions::onCancel(wxCommandEvent&) {
    EndModal(kOptionsResultCancel);
}

}  // namespace KXUI
