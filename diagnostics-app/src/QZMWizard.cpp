/*
 * Runs a wizard as a modal dialog: one page at a time in a framed area beside a logo, over
 * Previous, Next and Cancel buttons. The launcher picks a WizardController for the kind of wizard
 * and hands it to run(), which goes through begin(), the modal loop and end(). The controller
 * holds the page position; the button handlers only move it and set m_pending. The idle handler
 * then calls update(), which swaps the page and brings the Next button and the focus in line.
 * end() turns the result into finish() or cancel() on the controller.
 */
#include "diagnosticsapp/QZMWizard.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include "diagnosticsapp/OperationDefaults.h"
#include "QZMText.h"
#include "diagnosticsapp/QZMController.h"
#include "diagnosticsapp/QZMWizardPage.h"
#include "diagnosticsapp/WizardControllers.h"
#include "diagnosticsapp/WizardPageFactory.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "gui/OwnerPlacement.h"
#include "widgets/KeyboardFocus.h"
#include "widgets/SkinReaders.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace {

// The constructor binds the three button ids on the dialog itself, and clicks from controls inside
// a page travel up to the dialog too. A page's control ids must therefore differ from these.
constexpr int kWizardDialogId = 10200;
constexpr int kUpperId = 10201;
constexpr int kPageAreaId = 10202;
constexpr int kWizardButtonBarId = 10203;
constexpr int kPreviousPanelId = 10204;
constexpr int kPreviousId = 10205;
constexpr int kNextPanelId = 10206;
constexpr int kNextId = 10207;
constexpr int kCancelPanelId = 10208;
constexpr int kCancelId = 10209;
constexpr int kMainId = 10210;
constexpr int kLogoId = 5105;
// Each nested panel needs wxTAB_TRAVERSAL so that Tab can move through it to the controls inside.
constexpr long kPanelStyle = wxTAB_TRAVERSAL | wxNO_BORDER;

}  // namespace

// An empty factory falls back to createWizardPage. The controls exist after this, but no page,
// caption or skin: those wait for begin().
QZMWizard::QZMWizard(wxWindow* parent, const wxString& title, const wxSize& size, PageFactory factory)
    : m_factory(factory ? std::move(factory) : PageFactory(createWizardPage)) {
    // Keeps command events of the dialog's controls from travelling on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    // The style has neither a close box nor a resize border, yet a close event can still arrive
    // and is handled by onClose().
    Create(parent, kWizardDialogId, title, wxDefaultPosition, size, wxCAPTION | wxTAB_TRAVERSAL, "dialog");
    createControls();
    SetMinSize(size);
    Application::keepCentredOnParent(*this);
    Bind(wxEVT_SIZE, &QZMWizard::onSize, this);
    Bind(wxEVT_IDLE, &QZMWizard::onIdle, this);
    Bind(wxEVT_CLOSE_WINDOW, &QZMWizard::onClose, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { event.Skip(); onPrevious(); }, kPreviousId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { event.Skip(); onNext(); }, kNextId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { event.Skip(); onCancel(); }, kCancelId);
    Bind(wxEVT_CHAR_HOOK, &QZMWizard::onCharHook, this);
}

// A key that is acted on is not skipped, so the focused control does not get it as well; any other
// key must be skipped or typing in a page would stop working.
void QZMWizard::onCharHook(wxKeyEvent& event) {
    switch (keyAction(event.GetKeyCode(), event.GetModifiers(), FindFocus())) {
    case KeyAction::Cancel: onCancel(); return;
    case KeyAction::Next: onNext(); return;
    case KeyAction::None: event.Skip(); return;
    }
}

// Maps a key to an action without touching the dialog's state. Escape is tested before the focus,
// so it cancels from any control. Plain Enter in a single-line field gives Next, while Shift+Enter
// gives None because of its modifier.
QZMWizard::KeyAction QZMWizard::keyAction(int keyCode, int modifiers, wxWindow* focus) {
    if (modifiers != wxMOD_NONE) return KeyAction::None;
    if (keyCode == WXK_ESCAPE) return KeyAction::Cancel;
    if (keyCode != WXK_RETURN && keyCode != WXK_NUMPAD_ENTER) return KeyAction::None;
    // Enter on a focused button (the skinned ones too) or a multi-line field
    // is that control's own.
    if (focus != nullptr && (dynamic_cast<wxButton*>(focus) != nullptr ||
                             dynamic_cast<WXUtils::TransparentButton*>(focus) != nullptr ||
                             (dynamic_cast<wxTextCtrl*>(focus) != nullptr && focus->HasFlag(wxTE_MULTILINE))))
        return KeyAction::None;
    return KeyAction::Next;
}

QZMWizard::~QZMWizard() {
    // A page still shown goes with the window tree; the controller must not
    // keep reading its ticks.
    if (m_controller != nullptr && m_page != nullptr && m_shownIndex == 0) m_controller->setListPage(nullptr);
    // The looks are members and are destroyed before the base class deletes the child buttons, so
    // they are detached here while both sides still exist.
    m_nextLook.attachTo(nullptr);
    m_previousLook.attachTo(nullptr);
    m_cancelLook.attachTo(nullptr);
}

// Builds the fixed frame: m_main fills the dialog, m_upper takes the spare height and the button
// bar keeps its own. Pages are added to m_pageSizer later by applyPage().
void QZMWizard::createControls() {
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(dialogSizer);
    m_main = new wxPanel(this, kMainId, wxDefaultPosition, wxDefaultSize, kPanelStyle, "panel");
    dialogSizer->Add(m_main, 1, wxEXPAND, 5);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    m_main->SetSizer(mainSizer);

    // The painted frame follows the page area's edges, so a resize has to repaint the whole panel
    // or the old lines would remain.
    m_upper = new wxPanel(m_main, kUpperId, wxDefaultPosition, wxDefaultSize, kPanelStyle | wxFULL_REPAINT_ON_RESIZE,
                          "panel");
    mainSizer->Add(m_upper, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    auto* upperSizer = new wxBoxSizer(wxHORIZONTAL);
    m_upper->SetSizer(upperSizer);
    m_logo = new wxStaticBitmap(m_upper, kLogoId, wxNullBitmap);
    upperSizer->Add(m_logo, 0, wxRIGHT | wxALIGN_TOP, 12);
    m_pageArea = new wxPanel(m_upper, kPageAreaId, wxDefaultPosition, wxDefaultSize, kPanelStyle, "panel");
    m_pageArea->SetBackgroundColour(wxColour(247, 147, 98));
    // The border of 1 leaves room for the frame. A page area at y 1 with height 200 is inflated to
    // y 0 and height 202, which still lies inside m_upper.
    upperSizer->Add(m_pageArea, 1, wxEXPAND | wxALL, 1);
    m_pageSizer = new wxBoxSizer(wxVERTICAL);
    m_pageArea->SetSizer(m_pageSizer);
    // Shown in place of a page this build cannot make.
    m_missingPage = new WXUtils::TransparentText(m_pageArea, wxEmptyString);
    m_pageSizer->Add(m_missingPage, 0, wxALL | wxEXPAND, 10);
    // A hidden sizer item takes no space, so a real page gets the whole area.
    m_missingPage->Hide();
    // The page area as a card: a thin frame drawn around it.
    m_upper->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        // The event is not skipped, so the handler must create a wxPaintDC itself to mark the area
        // as painted.
        wxPaintDC dc(m_upper);
        dc.SetPen(wxPen(wxColour(0xC9, 0xD4, 0xDE)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(m_pageArea->GetRect().Inflate(1));
    });

    m_buttonBar = new wxPanel(m_main, kWizardButtonBarId, wxDefaultPosition, wxDefaultSize, kPanelStyle, "panel");
    mainSizer->Add(m_buttonBar, 0, wxEXPAND | wxALL, 5);
    auto* barSizer = new wxBoxSizer(wxHORIZONTAL);
    m_buttonBar->SetSizer(barSizer);
    // This spacer is the only stretching item of the bar and pushes the three buttons to the
    // right.
    barSizer->Add(5, 5, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The last three parameters are references to member pointers, so each call fills in the
    // panel, button and text members it is given.
    const auto addButton = [this, barSizer](int panelId, int buttonId, const wxString& label, wxPanel*& panel,
                                            WXUtils::TransparentButton*& button, WXUtils::TransparentText*& text) {
        panel = new wxPanel(m_buttonBar, panelId, wxDefaultPosition, wxDefaultSize, kPanelStyle, "panel");
        auto* column = new wxBoxSizer(wxVERTICAL);
        panel->SetSizer(column);
        button = new WXUtils::TransparentButton(panel, buttonId, "button");
        column->Add(button, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 3);
        // The caption is drawn into the button; this text carries it and stays hidden.
        text = new WXUtils::TransparentText(panel, label, wxDefaultSize, wxALIGN_CENTER_HORIZONTAL);
        column->Add(text, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        text->Hide();
        barSizer->Add(panel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    };
    // These captions are placeholders; onTranslationChanged(), called from begin(), replaces them
    // before the dialog is shown.
    addButton(kPreviousPanelId, kPreviousId, _("prev"), m_previousPanel, m_previous, m_previousLabel);
    addButton(kNextPanelId, kNextId, _("next"), m_nextPanel, m_next, m_nextLabel);
    addButton(kCancelPanelId, kCancelId, _("cancel"), m_cancelPanel, m_cancel, m_cancelLabel);

    WXUtils::applyWindowIcon(controller().getOEMRoot(), "UI/Graphics/WindowMain/Icon", *this);
}

// No page exists yet when ShowModal() starts; the first idle event builds it. ShowModal() returns
// the value endWizard() gave to EndModal().
int QZMWizard::run(WizardController& wizard, OperationManager& manager) {
    begin(wizard);
    // Over the main window every time, whatever size the pages gave it.
    if (GetParent() != nullptr) CentreOnParent(wxBOTH);
    const int result = ShowModal();
    return end(result, manager);
}

// Keeps a pointer to the wizard without owning it, and end() does not clear it, so the wizard must
// outlive the dialog. The pointer is set first because onTranslationChanged() reads the logo's
// name and the title through it.
void QZMWizard::begin(WizardController& wizard) {
    m_controller = &wizard;
    m_controller->reset();
    m_requestedResult = 0;
    m_nextLook.attachTo(m_next);
    m_previousLook.attachTo(m_previous);
    m_cancelLook.attachTo(m_cancel);
    onTranslationChanged();
    m_previous->Enable(false);
    // Makes the first update() build the first page, just as after a page change.
    m_pending = true;
}

// The page goes first, so that leavePage() has run before the controller is finished or cancelled.
// Clearing m_pending stops a late idle event from building a page again.
int QZMWizard::end(int result, OperationManager& manager) {
    removePage();
    m_pending = false;
    if (m_controller == nullptr) return kResultCancel;
    // A refused finish falls through to cancel() and is reported as kResultCancel, so the caller
    // sees kResultFinish only when finish() succeeded. After ShowModal() the dialog is hidden, and
    // the message then belongs to the parent window if there is one.
    if (result == kResultFinish) {
        if (m_controller->finish(manager)) return kResultFinish;
        // The run is no longer what the user set up (an image folder now on
        // the card): nothing is queued, and the user is told.
        controller().showMessageWindow(translate("Wizard.FinishRefusedMessage"),
                                       translate("Wizard.FinishRefusedTitle"), 0x4,
                                       IsShown() || GetParent() == nullptr ? this : GetParent());
    }
    m_controller->cancel();
    return kResultCancel;
}

// Runs on every idle event, so it compares before it changes anything. The order matters: the page
// is swapped first, then Next is relabelled and enabled, and the focus comes last because
// focusPage() looks at which buttons are enabled.
void QZMWizard::update() {
    if (m_controller == nullptr) return;
    // Remembered here because applyPage() clears m_pending.
    const bool changed = m_pending;
    if (m_pending) applyPage();
    // Checked on each pass and not only after a page change, so Next also turns into Finish when
    // isLastPage() changes while a page is open.
    if (m_controller->isLastPage() != m_lastPage) {
        m_lastPage = m_controller->isLastPage();
        updateNextButton();
    }
    const bool advance = m_page != nullptr && m_controller->canAdvance();
    if (m_next->IsEnabled() != advance) m_next->Enable(advance);
    if (changed) focusPage();
}

void QZMWizard::focusPage() {
    // A button pressed from the keyboard keeps the focus while it still works,
    // so Next can be pressed again; a focus that went with the old page, or
    // sits on a button now disabled, starts again at the new page.
    wxWindow* focus = FindFocus();
    for (wxWindow* button : {static_cast<wxWindow*>(m_previous), static_cast<wxWindow*>(m_next),
                             static_cast<wxWindow*>(m_cancel)})
        if (focus == button && button->IsEnabled()) return;
    WXUtils::focusFirstControl(m_page, {m_next, m_previous, m_cancel});
}

// Leaves the page by m_shownIndex and not by the controller's index, which has already moved:
// after Next on page 1 the controller is at 2 while the shown page is still 1. The delete is
// immediate, so this must not be called from an event handler of the page or its controls; waiting
// for idle ensures that.
void QZMWizard::removePage() {
    if (m_page == nullptr) return;
    if (m_controller != nullptr) m_controller->leavePage(m_shownIndex);
    m_pageSizer->Detach(m_page);
    delete m_page;
    m_page = nullptr;
}

// Needs a controller. Freeze() and Thaw() enclose the whole swap so that the half-built area is
// not drawn.
void QZMWizard::applyPage() {
    m_pending = false;
    m_pageArea->Freeze();
    removePage();
    // Must follow removePage(), which still needs the old index.
    m_shownIndex = m_controller->getPageIndex();
    QZMWizardPage* page = m_factory(*m_controller, m_shownIndex, m_pageArea);
    m_page = page;
    if (page != nullptr) {
        m_missingPage->Hide();
        m_pageSizer->Add(page, 1, wxEXPAND, 0);
        page->SetSize(m_pageArea->GetClientSize());
        page->Show();
    } else {
        Translation::Variables variables;
        Translation::setVariableValue(variables, "PageIndex", m_shownIndex);
        m_missingPage->SetLabel(translate("Wizard.PageMissing", variables));
        m_missingPage->Show();
        // The text has a border of 10 on both sides, hence the 20 taken off: a width of 400 leaves
        // 380. A width of 30 would leave 10 and is raised to 20.
        m_missingPage->measureText(std::max(20, m_pageArea->GetClientSize().GetWidth() - 20));
    }
    m_pageArea->Layout();
    m_pageArea->Thaw();
    m_pageArea->Refresh();
    // Without a page, Previous and Next have nothing to leave: only Cancel works.
    m_previous->Enable(page != nullptr && !m_controller->isFirstPage());
    SetTitle(pageTitle());
}

// Goes by m_lastPage, so the caller updates that first. The caption passes through the hidden
// label into the look, and the bar is laid out again because graphics and caption may differ in
// size.
void QZMWizard::updateNextButton() {
    const Group& oem = controller().getOEMRoot();
    WXUtils::readPushButtonGraphics(
        oem.getGroup(m_lastPage ? "UI/Graphics/Wizard/ButtonFinish" : "UI/Graphics/Wizard/ButtonNext"), m_nextLook);
    m_nextLabel->SetLabel(translate(m_lastPage ? "Wizard.ButtonFinish" : "Wizard.ButtonNext"));
    m_nextLook.setLabel(m_nextLabel->GetLabel());
    m_nextLook.updateLook();
    m_buttonBar->Layout();
}

const wxString& QZMWizard::getNextLabel() const { return m_nextLook.getLabel(); }

// Reads graphics and styles again. It also works before begin(), when there is no controller and
// the logo is left alone.
void QZMWizard::onOEMLoaded() {
    updateNextButton();
    const Group& oem = controller().getOEMRoot();
    WXUtils::readPushButtonGraphics(oem.getGroup("UI/Graphics/Wizard/ButtonPrevious"), m_previousLook);
    WXUtils::readPushButtonGraphics(oem.getGroup("UI/Graphics/Wizard/ButtonCancel"), m_cancelLook);
    if (m_controller != nullptr) {
        // A missing logo value throws OEM::OEMError, as a missing skin does.
        m_logo->SetBitmap(WXUtils::loadBitmap(oem.getValue("UI/Graphics/" + m_controller->getName() + "/Logo")));
    }
    QZMController& c = controller();
    c.applyStyle(this, "WizardFrame");
    c.applyStyle(m_main, "WizardFrame");
    c.applyStyle(m_upper, "WizardFrame");
    c.applyStyle(m_pageArea, "Wizard");
    c.applyStyle(m_missingPage, "Wizard");
    for (wxWindow* window : {static_cast<wxWindow*>(m_buttonBar), static_cast<wxWindow*>(m_previousPanel),
                             static_cast<wxWindow*>(m_nextPanel), static_cast<wxWindow*>(m_cancelPanel)})
        c.applyStyle(window, "WizardButtons");
    for (wxWindow* button : {static_cast<wxWindow*>(m_previous), static_cast<wxWindow*>(m_next),
                             static_cast<wxWindow*>(m_cancel)})
        c.applyStyle(button, "TextButton");
    m_previousLook.updateLook();
    m_nextLook.updateLook();
    m_cancelLook.updateLook();
    Layout();
    Refresh();
}

// Loads the skin first, then sets the captions. Those of Previous and Cancel are set nowhere else,
// so begin() relies on this call.
void QZMWizard::onTranslationChanged() {
    onOEMLoaded();
    m_nextLabel->SetLabel(translate(m_lastPage ? "Wizard.ButtonFinish" : "Wizard.ButtonNext"));
    m_previousLabel->SetLabel(translate("Wizard.ButtonPrevious"));
    m_cancelLabel->SetLabel(translate("Wizard.ButtonCancel"));
    m_nextLook.setLabel(m_nextLabel->GetLabel());
    m_previousLook.setLabel(m_previousLabel->GetLabel());
    m_cancelLook.setLabel(m_cancelLabel->GetLabel());
    m_nextLook.updateLook();
    m_previousLook.updateLook();
    m_cancelLook.updateLook();
    if (m_controller != nullptr) SetTitle(pageTitle());
}

// Uses m_controller without a test, so callers make sure that it is set.
wxString QZMWizard::pageTitle() const {
    Translation::Variables variables;
    m_controller->exportPageVariables(variables);
    return translate(m_controller->isFirstPage() ? "SelectOperationPage.Title" : "OperationPage.PageTitle",
                     variables);
}

// Unlike onNext() this does not wait for a pending page: two quick presses on page 3 lead to page
// 1, and a single swap follows.
void QZMWizard::onPrevious() {
    if (m_controller == nullptr || m_page == nullptr || m_controller->isFirstPage()) return;
    m_controller->previousPage();
    m_pending = true;
}

// Enter arrives here through onCharHook() without passing the button, so a disabled Next is no
// protection and canAdvance() is asked again.
void QZMWizard::onNext() {
    // The button may still look enabled for a moment after the page changed.
    if (m_controller == nullptr || m_page == nullptr || m_pending || !m_controller->canAdvance()) return;
    if (m_controller->isLastPage()) {
        endWizard(kResultFinish);
        return;
    }
    m_controller->nextPage();
    m_pending = true;
}

void QZMWizard::onCancel() { endWizard(kResultCancel); }

// Outside a modal loop the result is only stored in m_requestedResult, so begin(), update() and
// end() can be driven without ShowModal().
void QZMWizard::endWizard(int result) {
    if (IsModal())
        EndModal(result);
    else
        m_requestedResult = result;
}

void QZMWizard::onIdle(wxIdleEvent& event) {
    event.Skip();
    update();
}

void QZMWizard::onSize(wxSizeEvent& event) {
    // The page sizer gives the page the page area's client size.
    event.Skip();
}

void QZMWizard::onClose(wxCloseEvent&) {
    // The window manager's close is a Cancel; the caller deletes the dialog.
    endWizard(kResultCancel);
}

// Blocks until the dialog is closed. The result of run() is not needed, as end() has already
// finished or cancelled the wizard.
void QZMWizardLauncher::runWizard(WizardKind kind, QZMDevice& device, wxWindow* parent) {
    QZMController& c = controller();
    // Declared before the dialog so that it is destroyed after it; the dialog's destructor may
    // still read the controller.
    std::unique_ptr<WizardController> wizard;
    switch (kind) {
    case WizardKind::Benchmark:
        wizard = std::make_unique<WizardControllerBenchmark>(device, OperationDefaults::load(c.getOEMRoot()));
        break;
    case WizardKind::Diagnostics:
        wizard = std::make_unique<WizardControllerDiagnostics>(device, OperationDefaults::load(c.getOEMRoot()));
        break;
    case WizardKind::Repair: wizard = std::make_unique<WizardControllerRepair>(device); break;
    }
    // The switch has no default, so a kind it does not list ends here without a dialog.
    if (wizard == nullptr) return;
    QZMWizard dialog(parent, wxGetTranslation("QZMWizard"), wxSize(600, 400));
    dialog.run(*wizard, c.getOperationManager());
}
