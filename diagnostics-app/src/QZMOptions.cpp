/*
 * Shows a modal dialog for the language, two display switches and the debug log. The constructor
 * builds the controls with placeholder texts; the init event then makes an OptionsSession, fills
 * in the current values, and applies graphics, styles and translations. A change of language or of
 * a display switch goes to the session at once, while the debug log box and file are read only
 * when OK is pressed. OK and Cancel tell the session the outcome before they end the modal loop.
 */
#include "diagnosticsapp/QZMOptions.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "diagnosticsapp/OptionsSession.h"
#include "diagnosticsapp/PathChooser.h"
#include "QZMText.h"
#include "diagnosticsapp/QZMController.h"
#include "framework/Group.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "gui/OwnerPlacement.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace {

}  // namespace

// m_session is still null when this returns, because initialise makes it on the init event; the
// handlers that use it test for that. Button, choice and check box events travel up from the child
// panels, so binding by id on the dialog catches them.
QZMOptions::QZMOptions(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, 10300, title, wxDefaultPosition, size, wxCAPTION | wxTAB_TRAVERSAL, "dialog");
    createControls();
    // Fits the dialog to the placeholder texts only; onTranslationChanged does it again with the
    // real ones.
    GetSizer()->SetSizeHints(this);
    Bind(wxEVT_INIT_DIALOG, &QZMOptions::onInitDialog, this);
    // The lambdas never call Skip, so these events end here.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { onLanguageSelected(); }, 10301);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { onShowPhysicalClicked(); }, 10302);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { onShowLogicalClicked(); }, 10303);
    Bind(wxEVT_BUTTON, &QZMOptions::onBrowseDebugLog, this, 10312);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onOK(); }, 10306);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onCancel(); }, 10308);
}

// The buttons are child windows, destroyed by the base class after this body and after the skin
// members. The skins therefore let go of them first, while both sides still exist.
QZMOptions::~QZMOptions() {
    m_okSkin.attachTo(nullptr);
    m_cancelSkin.attachTo(nullptr);
}

// Two panels lie one above the other: the options grid, which takes spare height, and the button
// row, which doesn't. Parents own the child windows and windows own their sizers, so nothing here
// needs a delete.
void QZMOptions::createControls() {
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(dialogSizer);
    m_main = new wxPanel(this, 10309, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    dialogSizer->Add(m_main, 1, wxEXPAND, 5);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    m_main->SetSizer(mainSizer);
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    // Counted from 0, row 4 is the fifth label made below, the log file row, and column 1 holds
    // the controls. A new row placed before it shifts this index.
    grid->AddGrowableRow(4);
    grid->AddGrowableCol(1);
    mainSizer->Add(grid, 1, wxALL | wxEXPAND, 10);

    // The grid fills from left to right in two columns, so label must be called just before its
    // control is added; otherwise the pairs slip by one cell.
    const auto label = [this, grid](const char* text) {
        auto* control = new WXUtils::TransparentText(m_main, text, wxDefaultSize, 0);
        grid->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return control;
    };
    m_languageLabel = label("LabelChoiceLanguage");
    m_language = new wxChoice(m_main, 10301, wxDefaultPosition, wxSize(200, -1));
    grid->Add(m_language, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_physicalLabel = label("LabelShowPhysical");
    m_physical = new wxCheckBox(m_main, 10302, wxEmptyString);
    grid->Add(m_physical, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_logicalLabel = label("LabelShowLogical");
    m_logical = new wxCheckBox(m_main, 10303, wxEmptyString);
    grid->Add(m_logical, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_debugLogLabel = label("LabelDebugLog");
    m_debugLog = new wxCheckBox(m_main, 10310, wxEmptyString);
    grid->Add(m_debugLog, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_debugLogFileLabel = label("LabelDebugLogFile");
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    // Read-only, so the path changes through Browse and not by typing.
    m_debugLogFile = new wxTextCtrl(m_main, 10311, wxEmptyString, wxDefaultPosition, wxSize(250, -1), wxTE_READONLY);
    fileRow->Add(m_debugLogFile, 1, wxALIGN_CENTER_VERTICAL, 5);
    m_browse = new wxButton(m_main, 10312, "ButtonLogFile");
    fileRow->Add(m_browse, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(fileRow, 1, wxEXPAND | wxALL, 5);

    m_buttonPanel = new wxPanel(this, 10304, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    dialogSizer->Add(m_buttonPanel, 0, wxEXPAND, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_buttonPanel->SetSizer(row);
    // A stretching spacer takes the free width and pushes the buttons to the right.
    row->Add(5, 5, 1, wxALL, 5);
    // Makes one panel with a button above its caption and hands back all three through the pointer
    // references, since later styling and translation need them.
    const auto button = [this, row](int panelId, int buttonId, const char* text, wxPanel*& panel,
                                    WXUtils::TransparentButton*& control, WXUtils::TransparentText*& caption) {
        panel = new wxPanel(m_buttonPanel, panelId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
        auto* column = new wxBoxSizer(wxVERTICAL);
        panel->SetSizer(column);
        control = new WXUtils::TransparentButton(panel, buttonId);
        column->Add(control, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        caption = new WXUtils::TransparentText(panel, text, wxDefaultSize, wxALIGN_CENTER_HORIZONTAL);
        column->Add(caption, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
        row->Add(panel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    };
    button(10305, 10306, "ok", m_okPanel, m_ok, m_okLabel);
    button(10307, 10308, "cancel", m_cancelPanel, m_cancel, m_cancelLabel);

    const Group& oem = controller().getOEMRoot();
    // The cast inside needs the parent to be a top-level window. Without a parent the dialog keeps
    // its default icon.
    if (oem.hasValue("UI/Graphics/WindowMain/Icon")) {
        // The main window's icon, when the definition has one.
        if (wxWindow* parent = GetParent()) SetIcon(static_cast<wxTopLevelWindow*>(parent)->GetIcon());
    }
}

// Skip keeps the toolkit's own init handling. initialise comes before the centring because it fits
// the dialog, and the client size passed on must be the fitted one.
void QZMOptions::onInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    initialise();
    // Fitted to its texts now: whole and over the main window once framed.
    Application::keepCentredOnParent(*this, GetClientSize());
}

// The skins are attached first, then the values are set, then onOEMLoaded and onTranslationChanged
// finish the look. Setting the boxes from code sends no event, so the click handlers don't write
// these values back to the new session.
void QZMOptions::initialise() {
    m_okSkin.attachTo(m_ok);
    m_cancelSkin.attachTo(m_cancel);
    m_session = std::make_unique<OptionsSession>(controller());
    m_logical->SetValue(m_session->savedShowLogical());
    m_physical->SetValue(m_session->savedShowPhysical());
    m_debugLog->SetValue(controller().isDebugLogEnabled());
    m_debugLogFile->ChangeValue(wxString::FromUTF8(controller().getDebugLogFile()));
    m_debugLogFile->SetInsertionPointEnd();  // the file name shows, not only its folder
    // The list and m_languageIds are cleared and filled together: entry i of the unsorted list
    // belongs to m_languageIds[i], which onLanguageSelected relies on.
    m_language->Clear();
    m_languageIds.clear();
    int selected = -1;
    for (const OptionsSession::LanguageEntry& entry : m_session->languages(selected)) {
        m_languageIds.push_back(entry.id);
        m_language->Append(wxString::FromUTF8(entry.text));
    }
    // If selected is still -1, the list shows no choice.
    if (selected >= 0) m_language->SetSelection(selected);
    onOEMLoaded();
    onTranslationChanged();
}

// Loads the button graphics and the styles. It runs before onTranslationChanged, whose updateLook
// calls then work with the new graphics and whose fitting uses the new styles.
void QZMOptions::onOEMLoaded() {
    const Group& oem = controller().getOEMRoot();
    WXUtils::readPushButtonGraphics(oem.getGroup("UI/Graphics/WindowOptions/ButtonOK"), m_okSkin);
    WXUtils::readPushButtonGraphics(oem.getGroup("UI/Graphics/WindowOptions/ButtonCancel"), m_cancelSkin);
    QZMController& c = controller();
    c.applyStyle(this, "Main");
    for (wxWindow* window : {static_cast<wxWindow*>(m_main), static_cast<wxWindow*>(m_buttonPanel),
                             static_cast<wxWindow*>(m_okPanel), static_cast<wxWindow*>(m_cancelPanel)})
        c.applyStyle(window, "Main");
    c.applyStyle(m_okLabel, "ButtonLabel");
    c.applyStyle(m_cancelLabel, "ButtonLabel");
    c.applyStyle(m_ok, "TextButton");
    c.applyStyle(m_cancel, "TextButton");
    for (wxWindow* window : {static_cast<wxWindow*>(m_languageLabel), static_cast<wxWindow*>(m_physicalLabel),
                             static_cast<wxWindow*>(m_logicalLabel), static_cast<wxWindow*>(m_debugLogLabel),
                             static_cast<wxWindow*>(m_debugLogFileLabel), static_cast<wxWindow*>(m_debugLogFile)})
        c.applyStyle(window, "Option");
    c.applyStyle(m_browse, "TextButton");
}

void QZMOptions::onTranslationChanged() {
    SetTitle(translate("WindowOptions.Title"));
    // The captions are drawn into the buttons; the labels under them stay hidden.
    m_okLabel->SetLabel(translate("WindowOptions.ButtonOK"));
    m_cancelLabel->SetLabel(translate("WindowOptions.ButtonCancel"));
    // Sizers skip hidden windows, so the captions take no room under the buttons.
    m_okLabel->Hide();
    m_cancelLabel->Hide();
    m_okSkin.setLabel(m_okLabel->GetLabel());
    m_okSkin.updateLook();
    m_cancelSkin.setLabel(m_cancelLabel->GetLabel());
    m_cancelSkin.updateLook();
    m_languageLabel->SetLabel(translate("WindowOptions.LabelLanguage"));
    m_logicalLabel->SetLabel(translate("WindowOptions.LabelShowLogical"));
    m_physicalLabel->SetLabel(translate("WindowOptions.LabelShowPhysical"));
    m_debugLogLabel->SetLabel(translate("WindowOptions.LabelDebugLog"));
    m_debugLogFileLabel->SetLabel(translate("WindowOptions.LabelDebugLogFile"));
    m_browse->SetLabel(translate("WindowOptions.ButtonDebugLogFile"));
    // New texts change the sizes the controls need, so layout, minimum size and dialog size are
    // worked out again after the last label is set.
    Layout();
    GetSizer()->SetSizeHints(this);
    Fit();
}

void QZMOptions::onLanguageSelected() {
    const int selection = m_language->GetSelection();
    // With three languages, selections 0 to 2 pass; -1, meaning no selection, stops at the sign
    // test before the cast to an unsigned type.
    if (m_session && selection >= 0 && static_cast<size_t>(selection) < m_languageIds.size())
        m_session->selectLanguage(m_languageIds[static_cast<size_t>(selection)]);
}

void QZMOptions::onShowPhysicalClicked() {
    if (m_session) m_session->setShowPhysical(m_physical->GetValue());
}

void QZMOptions::onShowLogicalClicked() {
    if (m_session) m_session->setShowLogical(m_logical->GetValue());
}

// The path is split at its last slash: "/home/u/a.log" gives the folder "/home/u" and the name
// "a.log". Without a slash the whole text is the name and the folder stays empty.
void QZMOptions::onBrowseDebugLog(wxCommandEvent& event) {
    event.Skip();
    const std::string current = m_debugLogFile->GetValue().utf8_string();
    const size_t slash = current.find_last_of('/');
    const wxString folder = slash == std::string::npos ? wxString() : wxString::FromUTF8(current.substr(0, slash));
    const wxString name = wxString::FromUTF8(slash == std::string::npos ? current : current.substr(slash + 1));
    const wxString title = translate("WindowOptions.DebugLogBrowseMessage");
    const wxString chosen = choosePath(this, title, wxString::FromUTF8(current), nullptr, [&] {
        return wxFileSelector(title, folder, name, wxEmptyString, "*.log", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, this);
    }, true);
    // An empty result means the choice was cancelled, and the old path stays. A new one is only
    // shown here; the session gets it in onOK.
    if (!chosen.empty()) {
        m_debugLogFile->ChangeValue(chosen);
        m_debugLogFile->SetInsertionPointEnd();
    }
}

// The session gets the debug log values before the modal loop ends. EndModal may be called only
// while the dialog is modal, hence the test.
void QZMOptions::onOK() {
    if (m_session) m_session->ok(m_debugLog->GetValue(), m_debugLogFile->GetValue().utf8_string());
    if (IsModal()) EndModal(kResultOK);
}

void QZMOptions::onCancel() {
    if (m_session) m_session->cancel();
    if (IsModal()) EndModal(kResultCancel);
}
