/*
 * Builds the main frame and keeps it in step with the current page: a top bar of buttons, a header
 * with step badge and texts, the page area, and a footer with Previous and Next. The window
 * decides little itself: clicks go to the controller, and refreshHeader and updateNavigation read
 * the page kind, the page's flags and the work threads back from it. The constructor builds the
 * controls with placeholder texts; applyGraphics and then applyTranslation give them their look,
 * widths and words, in that order. Pages come and go through attachPage and detachPage. Closing
 * runs through onClose, which may refuse, wait for work to stop, or take the window down step by
 * step.
 */
#include "recovery-ui/WindowMain.h"

#include <algorithm>
#include <utility>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/textentry.h>

#include "BarePanel.h"
#include "UiText.h"
#include "framework/LogEntry.h"
#include "recovery-ui/BasePage.h"
#include "recovery-ui/CloseDecision.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/PageKind.h"
#include "discrec/Recorder.h"
#include "recovery-ui/WindowOptions.h"
#include "widgets/GradientPanel.h"
#include "widgets/KeyboardFocus.h"
#include "widgets/SkinReaders.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"
#include "WindowAboutRunner.h"

namespace KXUI {

namespace {

// The event table finds the buttons by these ids, so an id has to stay the same in makeBox or
// makeButton and in the table, and must not be shared by two controls of this window.
constexpr wxWindowID kFrameId = 10000;
constexpr wxWindowID kMainPanelId = 10001;
constexpr wxWindowID kTopBarId = 10002;
constexpr wxWindowID kHeaderId = 10003;
constexpr wxWindowID kUpperSeparatorId = 10004;
constexpr wxWindowID kPagePanelId = 10005;
constexpr wxWindowID kLowerSeparatorId = 10006;
constexpr wxWindowID kFooterId = 10007;
constexpr wxWindowID kOptionsId = 10008;
constexpr wxWindowID kAboutId = 10009;
constexpr wxWindowID kHelpId = 10010;
constexpr wxWindowID kPreviousId = 10011;
constexpr wxWindowID kNextId = 10012;
constexpr wxWindowID kStepPanelId = 10013;
constexpr wxWindowID kCompanionBoxId = 10014;
constexpr wxWindowID kCompanionId = 10015;
constexpr wxWindowID kOptionsBoxId = 10064;
constexpr wxWindowID kAboutBoxId = 10065;
constexpr wxWindowID kHelpBoxId = 10066;
// Answers from showMessage that this window acts on. Another answer means no: onClose then keeps
// the window open, and checkDiscRecording opens no link.
constexpr int kMainResultYes = 2;
constexpr int kMainResultOk = 4;
constexpr long kMainPanelStyle = wxNO_BORDER | wxTAB_TRAVERSAL;

// Dereferences the pointer without a test, so it suits code that runs while the controller exists.
// Code that may run outside that time, such as drawStep, placeInitialFocus and the deferred part
// of onKey, tests KXController::get() first.
KXController& controller() {
    return *KXController::get();
}

wxPanel* makePanel(wxWindow* parent, wxWindowID id, const wxColour& design, bool bare = false) {
    wxPanel* panel = bare ? new BarePanel(parent, id, wxDefaultPosition, wxDefaultSize, kMainPanelStyle, "panel")
                          : new wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, kMainPanelStyle, "panel");
    panel->SetBackgroundColour(design);
    return panel;
}

WXUtils::TransparentButton* makeButton(wxWindow* parent, wxWindowID id) {
    return new WXUtils::TransparentButton(parent, id, "button");
}

WXUtils::TransparentText* makeText(wxWindow* parent, const wxString& placeholder, long style = 0) {
    return new WXUtils::TransparentText(parent, placeholder, wxDefaultSize, style, "staticText");
}

}  // namespace

// Two handlers share the idle event. wxWidgets goes on to the second only because the first calls
// Skip(), so both must keep that call.
wxBEGIN_EVENT_TABLE(WindowMain, wxFrame)
    EVT_CLOSE(WindowMain::onClose)
    EVT_IDLE(WindowMain::placeInitialFocus)
    EVT_CHAR_HOOK(WindowMain::onKey)
    EVT_IDLE(WindowMain::checkDiscRecording)
    EVT_BUTTON(kOptionsId, WindowMain::onOptions)
    EVT_BUTTON(kCompanionId, WindowMain::onCompanion)
    EVT_BUTTON(kAboutId, WindowMain::onAbout)
    EVT_BUTTON(kHelpId, WindowMain::onHelp)
    EVT_BUTTON(kPreviousId, WindowMain::onPrevious)
    EVT_BUTTON(kNextId, WindowMain::onNext)
wxEND_EVENT_TABLE()

WindowMain::WindowMain(const wxString& caption, const wxSize& size)
    : wxFrame(nullptr, kFrameId, caption, wxDefaultPosition, size,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX, "frame") {
    // The style above has neither wxRESIZE_BORDER nor wxMAXIMIZE_BOX, so the user cannot resize
    // the frame and the layout need not follow a drag.
    createControls();
}

WindowMain::~WindowMain() = default;

// Windows made here belong to their parent window and sizers to the window they are set on, so the
// members are plain pointers that nobody deletes by hand. The "Label..." texts are placeholders
// that applyTranslation and refreshHeader replace.
void WindowMain::createControls() {
    // wxWidgets stretches the sole child of a frame that has no sizer over the whole client area.
    // A second control placed directly under the frame would end that, so everything else goes
    // inside this panel.
    m_mainPanel = new wxPanel(this, kMainPanelId, wxDefaultPosition, wxDefaultSize, kMainPanelStyle, "panel");
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    m_mainPanel->SetSizer(mainSizer);

    m_topBar = makePanel(m_mainPanel, kTopBarId, wxColour(255, 0, 0));
    mainSizer->Add(m_topBar, 0, wxEXPAND);
    m_topBarSizer = new wxBoxSizer(wxHORIZONTAL);
    m_topBar->SetSizer(m_topBarSizer);
    // Makes one top bar entry, a button with its caption below, and hands the three windows back
    // through the reference parameters. Since button and caption are children of the box, showing
    // or hiding the box is enough to show or hide the entry.
    const auto makeBox = [this](wxWindowID boxId, wxWindowID buttonId, const char* placeholder, wxPanel*& box,
                                WXUtils::TransparentButton*& button, WXUtils::TransparentText*& caption) {
        box = makePanel(m_topBar, boxId, wxColour(181, 114, 220));
        m_topBarSizer->Add(box, 0, wxALIGN_CENTER_VERTICAL, 5);
        auto* boxSizer = new wxBoxSizer(wxVERTICAL);
        box->SetSizer(boxSizer);
        button = makeButton(box, buttonId);
        boxSizer->Add(button, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 5);
        caption = makeText(box, placeholder);
        boxSizer->Add(caption, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    };
    // The order of these calls is the order on screen from left to right, and also the order in
    // which Tab visits the buttons.
    makeBox(kOptionsBoxId, kOptionsId, "LabelOptions", m_optionsBox, m_optionsButton, m_optionsCaption);
    makeBox(kCompanionBoxId, kCompanionId, "LabelQZM", m_companionBox, m_companionButton, m_companionCaption);
    makeBox(kAboutBoxId, kAboutId, "LabelAbout", m_aboutBox, m_aboutButton, m_aboutCaption);
    makeBox(kHelpBoxId, kHelpId, "LabelHelp", m_helpBox, m_helpButton, m_helpCaption);
    // The spacer has proportion 1 and its neighbours 0, so it takes the spare width and pushes the
    // application name to the right end.
    m_topBarSizer->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* nameSizer = new wxBoxSizer(wxVERTICAL);
    m_topBarSizer->Add(nameSizer, 0, wxALIGN_CENTER_VERTICAL, 5);
    m_appName = makeText(m_topBar, "LabelAppName");
    nameSizer->Add(m_appName, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);

    m_header = makePanel(m_mainPanel, kHeaderId, wxColour(255, 128, 255), true);
    mainSizer->Add(m_header, 0, wxEXPAND, 5);
    auto* headerSizer = new wxBoxSizer(wxHORIZONTAL);
    m_header->SetSizer(headerSizer);
    m_stepPanel = makePanel(m_header, kStepPanelId, wxColour(11, 200, 20), true);
    m_stepPanel->SetSize(80, 80);
    headerSizer->Add(m_stepPanel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    auto* stepSizer = new wxBoxSizer(wxVERTICAL);
    m_stepPanel->SetSizer(stepSizer);
    m_stepText = makeText(m_stepPanel, "LabelStep", wxALIGN_CENTRE | wxST_NO_AUTORESIZE);
    // Equal stretch above and below the text keeps it in the middle of the badge, whatever height
    // applyGraphics gives the panel.
    stepSizer->AddStretchSpacer(1);
    stepSizer->Add(m_stepText, 0, wxEXPAND | wxALL, 5);
    stepSizer->AddStretchSpacer(1);
    auto* titleSizer = new wxBoxSizer(wxVERTICAL);
    headerSizer->Add(titleSizer, 1, wxEXPAND, 5);
    m_pageName = makeText(m_header, "LabelPageName", wxST_NO_AUTORESIZE);
    titleSizer->Add(m_pageName, 0, wxEXPAND | wxALL, 5);
    m_pageDescription = makeText(m_header, "LabelPageDescription", wxST_NO_AUTORESIZE);
    titleSizer->Add(m_pageDescription, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    m_upperSeparator = makePanel(m_mainPanel, kUpperSeparatorId, *wxBLACK, true);
    // An empty panel has no height of its own to offer the sizer, so the line's thickness of 1
    // pixel comes from here. The -1 leaves the width to wxEXPAND.
    m_upperSeparator->SetMinSize(wxSize(-1, 1));
    mainSizer->Add(m_upperSeparator, 0, wxEXPAND, 5);
    m_pagePanel = makePanel(m_mainPanel, kPagePanelId, wxColour(255, 128, 255));
    // This is the one row of the main sizer with a proportion above 0: the page gets the height
    // that the bars, header and separators leave over.
    mainSizer->Add(m_pagePanel, 1, wxEXPAND, 5);
    m_pageSizer = new wxBoxSizer(wxVERTICAL);
    m_pagePanel->SetSizer(m_pageSizer);
    m_lowerSeparator = makePanel(m_mainPanel, kLowerSeparatorId, *wxBLACK, true);
    m_lowerSeparator->SetMinSize(wxSize(-1, 1));
    mainSizer->Add(m_lowerSeparator, 0, wxEXPAND, 5);

    m_footer = new WXUtils::GradientPanel(m_mainPanel, "panel");
    m_footer->SetId(kFooterId);
    m_footer->SetBackgroundColour(wxColour(255, 0, 0));
    mainSizer->Add(m_footer, 0, wxEXPAND, 5);
    auto* footerSizer = new wxBoxSizer(wxHORIZONTAL);
    m_footer->SetSizer(footerSizer);
    m_previousButton = makeButton(m_footer, kPreviousId);
    footerSizer->Add(m_previousButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_previousCaption = makeText(m_footer, "LabelPrevious");
    footerSizer->Add(m_previousCaption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    footerSizer->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_nextCaption = makeText(m_footer, "LabelNextFinish");
    footerSizer->Add(m_nextCaption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_nextButton = makeButton(m_footer, kNextId);
    footerSizer->Add(m_nextButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Paint and erase events are not passed up to the parent as button clicks are, so an entry in
    // the frame's event table would not see them. They are bound on the badge panel itself, and
    // onClose unbinds them.
    m_stepPanel->Bind(wxEVT_PAINT, &WindowMain::onPaintStep, this);
    m_stepPanel->Bind(wxEVT_ERASE_BACKGROUND, &WindowMain::onEraseStep, this);
    // Centring comes first so that restoreWindowPlacement has the last word on the position.
    Centre(wxBOTH);
    controller().restoreWindowPlacement(this, "WindowMain");
    WXUtils::applyWindowIcon(oemRoot(), "UI/Graphics/WindowMain/Icon", *this);
}

// Takes pictures, colours and sizes from the skin. onOptions runs it again on the living window,
// so each step has to bear repetition. applyTranslation must follow, because this method resets
// the box widths that it adapts to the captions.
void WindowMain::applyGraphics() {
    KXController& kx = controller();
    if (!kx.hasCompanionProgram()) m_companionBox->Hide();
    m_aboutController.attachTo(m_aboutButton);
    m_optionsController.attachTo(m_optionsButton);
    m_helpController.attachTo(m_helpButton);
    m_previousController.attachTo(m_previousButton);
    m_nextController.attachTo(m_nextButton);
    m_companionController.attachTo(m_companionButton);
    m_stepBitmap = WXUtils::loadBitmap(oemRoot().getValue("UI/Graphics/WindowMain/Step"));
    wxSize stepSize = m_stepBitmap.IsOk() ? m_stepBitmap.GetSize() : wxSize(0, 0);
    const int headerHeight = oemInt("UI/Config/MainWindow/HeaderAreaHeight");
    // The badge is as wide as its picture and at least as high as the header area. A 60x40 picture
    // with a header height of 80 gives 60x80; without a usable picture the size is 0x80. A picture
    // higher than the header keeps its own height.
    if (headerHeight > stepSize.y) stepSize.y = headerHeight;
    // Size, minimum and maximum are set alike so that the sizer can neither stretch nor squeeze
    // the badge. refreshHeader also reads the minimum size to work out the room for the texts.
    m_stepPanel->SetSize(stepSize);
    m_stepPanel->SetMinSize(stepSize);
    m_stepPanel->SetMaxSize(stepSize);
    applyStyle(m_stepPanel, "HeaderArea");

    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/WindowMain/ButtonAbout"), m_aboutController);
    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/WindowMain/ButtonQZM"), m_companionController);
    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/WindowMain/ButtonOptions"), m_optionsController);
    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/WindowMain/ButtonHelp"), m_helpController);
    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/WindowMain/ButtonPrevious"),
                                    m_previousController);
    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/WindowMain/ButtonNext"), m_nextController);

    for (wxWindow* caption : {m_optionsCaption, m_aboutCaption, m_helpCaption, m_companionCaption})
        applyStyle(caption, "ButtonLabel");
    applyStyle(m_appName, "AppName");
    applyStyle(m_pageName, "PageName");
    applyStyle(m_pageDescription, "PageDescription");
    applyStyle(m_previousCaption, "PrevNextLabel");
    applyStyle(m_nextCaption, "PrevNextLabel");
    for (wxWindow* area : {static_cast<wxWindow*>(m_topBar), static_cast<wxWindow*>(m_optionsBox),
                           static_cast<wxWindow*>(m_helpBox), static_cast<wxWindow*>(m_aboutBox),
                           static_cast<wxWindow*>(m_companionBox)})
        applyStyle(area, "TopArea");
    applyStyle(m_header, "HeaderArea");
    applyStyle(m_pagePanel, "Main");
    applyStyle(m_footer, "FooterArea");
    applyStyle(m_upperSeparator, "Splitter");
    applyStyle(m_lowerSeparator, "Splitter");
    applyStyle(m_stepText, "Step");

    const int width = oemInt("UI/Config/ButtonBar/ButtonLabelWidth");
    // Sets the skin's width as a first minimum and leaves the height free. applyTranslation sets
    // the minimum again once the captions are known.
    for (wxPanel* box : {m_optionsBox, m_helpBox, m_aboutBox, m_companionBox}) {
        box->SetMinSize(wxSize(width, -1));
        box->SetSize(wxSize(width, box->GetSize().y));
    }
    m_helpBox->Show(oemSwitch("Settings/ShowHelp"));
    m_optionsBox->Show(oemSwitch("Settings/ShowOptions"));
    m_footer->setMode(2);
    m_footer->Refresh();
    // This only switches wrapping on; the width to wrap at comes from measureText in
    // refreshHeader, which knows the size of the badge.
    m_pageDescription->enableWrapping();
    m_pageDescription->setCenterVertical(false);
}

// Sets the texts that do not depend on the page, then fits the boxes to them. The page name,
// description, step and Next caption depend on the page and are left to refreshHeader, called last
// when the layout has settled.
void WindowMain::applyTranslation() {
    m_optionsCaption->SetLabel(tr("WindowMain.LabelOptions"));
    m_aboutCaption->SetLabel(tr("WindowMain.LabelAbout"));
    m_companionCaption->SetLabel(tr("WindowMain.LabelQZM"));
    m_helpCaption->SetLabel(tr("WindowMain.LabelHelp"));
    m_appName->SetLabel(tr("WindowMain.LabelAppName"));
    m_previousCaption->SetLabel(tr("WindowMain.LabelPrevious"));
    SetTitle(tr("WindowMain.Title"));
    // A box widens for a caption longer than the skin's width: never cut.
    const int width = oemInt("UI/Config/ButtonBar/ButtonLabelWidth");
    const std::pair<wxPanel*, wxWindow*> boxes[] = {{m_optionsBox, m_optionsCaption},
                                                     {m_aboutBox, m_aboutCaption},
                                                     {m_companionBox, m_companionCaption},
                                                     {m_helpBox, m_helpCaption}};
    for (const auto& [box, caption] : boxes) {
        // A window may keep its best size from an earlier measurement. Dropping it makes
        // GetBestSize measure the label just set, in the current font.
        caption->InvalidateBestSize();
        // The 10 makes up for the border of 5 on each side of the caption in makeBox. With a skin
        // width of 80, a caption of 95 gives max(80, 105) = 105 and one of 60 gives max(80, 70) =
        // 80.
        box->SetMinSize(wxSize(std::max(width, caption->GetBestSize().x + 10), -1));
    }
    m_topBar->Fit();
    m_footer->Layout();
    m_header->Fit();
    m_mainPanel->Layout();
    refreshHeader();
}

// Rewrites the header, the step badge and the Next caption for the current page. Texts are set
// first, then measured for wrapping, and the layouts come last because they need the measured
// heights.
void WindowMain::refreshHeader() {
    const int32_t kind = controller().getPageKind();
    // The range is checked before the name is looked up. For a kind outside it the page name and
    // description are emptied and Next keeps its ordinary label.
    if (kind >= 0 && kind < kPageKindCount) {
        const std::string name = getPageKindName(kind);
        // The texts tell whether a search or save is under way (paused too)
        // and how it ended.
        const Translation::Variables state = headerState();
        // Remembers the state these texts were made from. updateNavigation compares against it, so
        // it has to come from the same variables that tr receives below.
        m_headerShows = headerKey(state);
        m_pageName->SetLabel(tr("Page" + name + ".PageName", state));
        m_pageDescription->SetLabel(tr("Page" + name + ".PageDescription", state));
        m_nextCaption->SetLabel(tr(kind == pkCompleted ? "WindowMain.LabelFinish" : "WindowMain.LabelNext"));
    } else {
        m_nextCaption->SetLabel(tr("WindowMain.LabelNext"));
        m_pageName->SetLabel(wxEmptyString);
        m_pageDescription->SetLabel(wxEmptyString);
    }
    // The description wraps inside the header beside the step badge.
    const int descriptionWidth = std::max(200, GetClientSize().x - m_stepPanel->GetMinSize().x - 40);
    // A client width of 700 and a badge of 80 leave 700 - 80 - 40 = 580 for the text. With a
    // client width of 300 the result would be 180, and the floor of 200 applies.
    m_pageDescription->measureText(descriptionWidth);
    // Button and caption are separate controls, so both are hidden on the Welcome page. The footer
    // is laid out afterwards, since showing or hiding a control does not move its neighbours.
    m_previousButton->Show(kind != pkWelcome);
    m_previousCaption->Show(kind != pkWelcome);
    m_footer->Layout();
    // The page kind doubles as the step number: kind 3 sets PageIndex to "3". Below 1 there is no
    // number, and drawStep applies the same limit to the badge picture.
    if (kind >= 1) {
        Translation::Variables variables;
        Translation::setVariable("PageIndex", variables, std::to_string(kind));
        m_stepText->SetLabel(tr("WindowMain.LabelStep", variables));
        m_stepText->enableWrapping();
        m_stepText->setCenterVertical(true);
        // Leaves a margin of 16 inside the badge: a badge 80 wide gives the text 64. The floor of
        // 20 keeps the width positive when the skin has no badge picture.
        m_stepText->measureText(std::max(20, m_stepPanel->GetMinSize().x - 16));
    } else {
        m_stepText->SetLabel(wxEmptyString);
    }
    m_stepPanel->Layout();
    // The badge picture is painted by hand and depends on the page kind, so it must be redrawn
    // even when the layout has not changed.
    m_stepPanel->Refresh();
    m_header->Layout();
    m_mainPanel->Layout();
}

// Brings the buttons in line with the page and the running work. Without a page both Previous and
// Next are disabled.
void WindowMain::updateNavigation() {
    KXController& kx = controller();
    BasePage* page = kx.getPage();
    // Each caption shows its button's state.
    const bool back = page != nullptr && page->isBackEnabled();
    const bool next = page != nullptr && page->isNextEnabled();
    m_previousButton->Enable(back);
    m_previousCaption->Enable(back);
    m_nextButton->Enable(next);
    m_nextCaption->Enable(next);
    // The options stay closed while the controller is working; the other top bar buttons are not
    // touched here.
    m_optionsButton->Enable(!kx.isWorking());
    m_optionsCaption->Enable(!kx.isWorking());
    // The header is rebuilt only when its state differs from the one shown, which spares
    // relabelling and layout on the other calls. When a search starts, the key goes from "||" to
    // "1||" and the header is rebuilt once.
    if (headerKey(headerState()) != m_headerShows) refreshHeader();
}

// Goes by the existence of a thread object, not by its progress, so a thread that is paused still
// counts.
bool WindowMain::isSearchOrSaveRunning() {
    KXController& kx = controller();
    return kx.getScanThread() != nullptr || kx.getSaveThread() != nullptr;
}

// Collects what the header texts may depend on. The defaults are set first so that the variables
// exist without a page too, and the page comes after them so that its values can replace them.
Translation::Variables WindowMain::headerState() {
    Translation::Variables state;
    state.assign("Running", isSearchOrSaveRunning() ? "1" : "");
    state.assign("Ended", "");
    state.assign("NoneFound", "");
    if (BasePage* page = controller().getPage()) page->addHeaderVariables(state);
    return state;
}

// Joins the values that decide whether the header is out of date. The separators keep cases apart:
// running gives "1||", ended gives "|1|". A further variable added by a page would not cause a
// refresh until it is included here.
std::string WindowMain::headerKey(const Translation::Variables& state) {
    return state.get("Running") + "|" + state.get("Ended") + "|" + state.get("NoneFound");
}

// When a page asks to start at Next, null is passed in its place, so that the helper has just the
// two footer buttons to choose from, Next first.
void WindowMain::focusPage(BasePage* page) {
    // The page's first control; on a page without one, Next (else Previous).
    WXUtils::focusFirstControl(page != nullptr && page->focusStartsAtNext() ? nullptr : page,
                               {m_nextButton, m_previousButton});
}

void WindowMain::onKey(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // Next is the default button of every page: Return presses it, unless a
    // button or a text field (a label being renamed) has the focus and
    // answers Return itself.
    const wxWindow* focus = wxWindow::FindFocus();
    // Skip() hands the key on to normal handling; a Return that passes this test is not skipped
    // and so is used up here. When nothing has the focus, both casts give null and do not stand in
    // the way.
    if ((code != WXK_RETURN && code != WXK_NUMPAD_ENTER) || event.HasAnyModifiers() ||
        dynamic_cast<const WXUtils::TransparentButton*>(focus) != nullptr ||
        dynamic_cast<const wxTextEntry*>(focus) != nullptr || m_nextButton == nullptr ||
        !m_nextButton->IsShown() || !m_nextButton->IsEnabled()) {
        event.Skip();
        return;
    }
    // The change of page deletes the page the key came from: it runs once
    // the key is handled.
    wxTheApp->CallAfter([] {
        // The lambda captures nothing and looks up the controller and page when it runs, because
        // either may have changed since the key was pressed. For the same reason isNextEnabled is
        // asked now: after two quick Returns the second is judged by the page then showing.
        KXController* shell = KXController::get();
        BasePage* page = shell != nullptr ? shell->getPage() : nullptr;
        if (page != nullptr && page->isNextEnabled()) shell->nextPage();
    });
}

void WindowMain::attachPage(BasePage* page) {
    // A page blocks its events from the window: Return is watched there too.
    page->Bind(wxEVT_CHAR_HOOK, &WindowMain::onKey, this);
    // The page must have been created as a child of m_pagePanel, because a sizer may only manage
    // children of the window it is set on.
    m_pageSizer->Add(page, 1, wxEXPAND, 0);
    m_pagePanel->Layout();
}

// Takes the page out of the layout without destroying it: Detach leaves the window alive, and its
// deletion is up to the caller. Hiding it first keeps it from staying on screen at its old place.
void WindowMain::detachPage(BasePage* page) {
    page->Hide();
    m_pageSizer->Detach(page);
}

// Shared by the paint and erase handlers, which fill the background first, so returning early
// leaves a plain panel.
void WindowMain::drawStep(wxDC& dc) {
    // The Welcome page has no step: no empty badge either.
    if (KXController::get() == nullptr || controller().getPageKind() < 1) return;
    if (!m_stepBitmap.IsOk() || m_stepBitmap.GetWidth() <= 0 || m_stepBitmap.GetHeight() <= 0) return;
    const wxSize client = m_stepPanel->GetClientSize();
    // Centres the picture: 60x40 in a panel of 60x80 is drawn at (0, 20). A picture larger than
    // the panel gets a negative offset and is cut evenly on both sides. The last argument draws it
    // with its transparency.
    dc.DrawBitmap(m_stepBitmap, (client.x - m_stepBitmap.GetWidth()) / 2, (client.y - m_stepBitmap.GetHeight()) / 2,
                  true);
}

void WindowMain::onPaintStep(wxPaintEvent&) {
    // A paint handler has to create a wxPaintDC even if it draws nothing; on Windows the area
    // would otherwise stay invalid and be painted again and again.
    wxPaintDC dc(m_stepPanel);
    dc.SetBackground(wxBrush(m_stepPanel->GetBackgroundColour()));
    dc.Clear();
    drawStep(dc);
}

// Draws into the event's own DC, as an erase handler should. The event is not skipped, so the
// default erase does not follow and paint over the badge.
void WindowMain::onEraseStep(wxEraseEvent& event) {
    if (!IsShown() || !m_stepBitmap.IsOk() || event.GetDC() == nullptr) return;
    wxDC& dc = *event.GetDC();
    dc.SetBrush(wxBrush(m_stepPanel->GetBackgroundColour()));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(m_stepPanel->GetClientRect());
    drawStep(dc);
}

// Works in stages: end modal windows, decide whether to close, tell about unsaved settings, then
// take the window down. The returns all come before the last stage, so a refused close leaves the
// page, bindings and controller as they were.
void WindowMain::onClose(wxCloseEvent& event) {
    KXController& kx = controller();
    // A modal window (options, about, a message, the device image dialog)
    // lives on the stack of one of this window's handlers: destroying this
    // window under it would free it twice. End its loop first and close once
    // that handler has returned; the modal window keeps its own rules (the
    // device image dialog refuses a close it may refuse, a forced one cancels
    // its copy).
    const bool force = !event.CanVeto();
    bool modalOpen = false;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog == nullptr || !dialog->IsModal()) continue;
        modalOpen = true;
        dialog->Close(force);
    }
    // A close that cannot be vetoed must not be, hence the test. The second Close gets the same
    // force value, so a forced close stays forced on its next pass through this handler.
    if (modalOpen) {
        if (event.CanVeto()) event.Veto();
        CallAfter([this, force] { Close(force); });
        return;
    }
    // The refuse and askThenClose branches call Veto(), which wxWidgets permits only if CanVeto()
    // is true. decideClose must therefore not return either of them for a forced close.
    switch (decideClose(kx.isBusy(), event.CanVeto(), kx.hasUnsavedFinds())) {
    case CloseAction::refuse:
        event.Veto();
        return;
    case CloseAction::askThenClose:
        if (kx.showMessage(kx.translate("MainWindow.DiscardOnCloseMessage"), kx.translate("PageScan.DiscardResultsTitle"),
                           0x8A, this) != kMainResultYes) {
            event.Veto();
            return;
        }
        break;
    case CloseAction::stopWorkThenClose:
        // Logout or the window manager: end the work cleanly, then close.
        kx.stopWorkAndWait();
        break;
    case CloseAction::close:
        break;
    }
    // The settings stay in memory when their file lies on the medium being
    // searched: told once, unless the session is ending (logged then).
    if (event.CanVeto() && kx.areSettingsOnSearchedMedium()) {
        Translation::Variables variables;
        Translation::setVariable("File", variables, kx.getConfigurationLocation());
        kx.showMessage(kx.translateWith("MainWindow.SettingsNotSavedMessage", variables),
                       kx.translate("MainWindow.SettingsNotSavedTitle"), 0x4 | 1, this);
    }
    // Skipping lets the default close handler destroy the frame, but only after this method
    // returns. The lines below can thus still use the window, and its placement is saved while it
    // exists.
    event.Skip();
    kx.saveWindowPlacement(this, "WindowMain");
    kx.showPage(pkNone);
    // From here on a late paint or erase of the badge no longer reaches drawStep, which asks the
    // controller for the page kind.
    m_stepPanel->Unbind(wxEVT_PAINT, &WindowMain::onPaintStep, this);
    m_stepPanel->Unbind(wxEVT_ERASE_BACKGROUND, &WindowMain::onEraseStep, this);
    kx.onMainWindowClosed();
    // Ends the loop at once instead of waiting for wxWidgets to notice that the last top-level
    // window has gone.
    if (wxTheApp != nullptr) wxTheApp->ExitMainLoop();
}

void WindowMain::placeInitialFocus(wxIdleEvent& event) {
    event.Skip();
    // The toolkit gives a window that appears the focus of its first button
    // (Options): once it is on the screen, the keyboard starts at the page.
    if (m_initialFocusPlaced || !IsShownOnScreen() || KXController::get() == nullptr) return;
    // Set before the focus is moved, so this happens once in the life of the window and later idle
    // events do not pull the focus away from where the user put it.
    m_initialFocusPlaced = true;
    focusPage(controller().getPage());
}

void WindowMain::checkDiscRecording(wxIdleEvent& event) {
    event.Skip();
    // The notice waits until the splash is gone: a modal window must not open under it.
    if (m_recordingChecked || !IsShown() || controller().isSplashShown()) return;
    // Has to be set before the message opens: a modal window runs its own event loop, whose idle
    // events come back to this handler and would open the message again.
    m_recordingChecked = true;
    if (DiscRec::isRecordingSupported()) return;
    KXController& kx = controller();
    const int32_t answer = kx.showMessage(kx.translate("MainWindow.NoIMAPI2Message"),
                                          kx.translate("MainWindow.NoIMAPI2Title"), 0x14, this);
    if (answer == kMainResultOk) kx.openLink(Utils::toUTF8(kx.translate("MainWindow.NoIMAPI2URL")));
}

void WindowMain::onOptions(wxCommandEvent& event) {
    event.Skip();
    KXController& kx = controller();
    kx.closeSplashWindow();
    WindowOptions options(this, kx.getOptionsSettings(), "WindowOptions", wxSize(600, 200));
    // False covers both a cancelled dialog and settings that could not be applied; the window then
    // stays as it is.
    if (!options.run()) return;
    // Graphics come before translation for the window and the page alike, because captions are
    // measured in the fonts and widths set first. updateNavigation comes last, when the page has
    // refreshed its data and its flags are current.
    applyGraphics();
    applyTranslation();
    if (BasePage* page = kx.getPage()) {
        page->applyGraphics();
        page->applyTranslation();
        page->refreshData();
    }
    updateNavigation();
}

void WindowMain::onAbout(wxCommandEvent& event) {
    event.Skip();
    // The splash goes first, so that the modal window does not open beneath it.
    controller().closeSplashWindow();
    runAboutWindow(this);
}

void WindowMain::onCompanion(wxCommandEvent& event) {
    event.Skip();
    controller().launchCompanion();
}

void WindowMain::onHelp(wxCommandEvent& event) {
    event.Skip();
    controller().openHelp();
}

// Unlike onKey, this and onNext change the page at once: their buttons sit in the footer, so the
// window whose event is being handled is not deleted along with the page.
void WindowMain::onPrevious(wxCommandEvent& event) {
    event.Skip();
    controller().previousPage();
}

void WindowMain::onNext(wxCommandEvent& event) {
    event.Skip();
    controller().nextPage();
}

}  // namespace KXUI
