/*
 * Shows the about dialog: texts from the translations, pictures and styles from the OEM tree, two
 * links, the licence and a close button. The constructor creates the controls and then fills them
 * through applySkinAndTexts; the licence page follows at the first idle event, so code that uses
 * it checks for null. A link's address goes to one opener shared by the whole process, which a
 * timer polls and which reports a failure in a message box, perhaps after the dialog has closed.
 * Closing ends the modal loop but does not delete the dialog.
 */
#include "uiwindows/WindowAbout.h"

#include <algorithm>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include "WindowServices.h"
#include "framework/Group.h"
#include "gui/GUIController.h"
#include "gui/OwnerPlacement.h"
#include "platform/ShellWatch.h"
#include "uiwindows/AboutContent.h"
#include "uiwindows/MessageButtons.h"
#include "uiwindows/ShowMessage.h"
#include "widgets/SkinReaders.h"
#include "widgets/TransparentBitmap.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

// Creation by class name goes through the default constructor, so the class must keep one. An
// object made that way has run neither wxDialog::Create nor createControls.
wxIMPLEMENT_DYNAMIC_CLASS(WindowAbout, wxDialog);

using namespace UIWindows;

namespace {

const char* const kGraphics = "UI/Graphics/WindowAbout/";
// How often the links' openers are asked for their answer.
constexpr int kOpenWatchMs = 250;

// A link of the window: Tab stops at it, a dotted frame shows it has the
// focus, and Return or Space opens it as a click does.
class LinkText : public WXUtils::TransparentText {
public:
    LinkText(wxWindow* parent, const wxString& placeholder) : TransparentText(parent, placeholder, wxDefaultSize, 0) {
        // Made by the text's constructor, the window took the text's answer.
        SetCanFocus(true);
        // Handlers bound later are tried first, and onPaint does not skip its event, so painting
        // by the base class does not follow and cover the frame.
        Bind(wxEVT_PAINT, &LinkText::onPaint, this);
        Bind(wxEVT_SET_FOCUS, &LinkText::onFocus, this);
        Bind(wxEVT_KILL_FOCUS, &LinkText::onFocus, this);
    }
    // A link that is hidden or disabled is no stop for the focus.
    bool AcceptsFocus() const override { return IsShown() && IsEnabled(); }
    bool AcceptsFocusFromKeyboard() const override { return AcceptsFocus(); }

private:
    // Serves both gain and loss of the focus, since the frame has to appear and to vanish. Skip
    // lets the toolkit's own focus handling go on.
    void onFocus(wxFocusEvent& event) {
        event.Skip();
        Refresh();
    }
    void onPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxRect area(GetClientAreaOrigin(), GetClientSize());
        drawText(dc, area);
        if (!HasFocus()) return;
        dc.SetPen(wxPen(GetForegroundColour(), 1, wxPENSTYLE_DOT));
        // With a solid brush the rectangle would be filled and hide the text drawn just before.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(area);
    }
};

// The links' openers, which may take seconds to answer: a click returns at
// once, and a failure is told whenever it comes, over the about window while
// it is open, else over the program's main window.
class LinkOpeners : public wxTimer {
public:
    static LinkOpeners& get() {
        // Never destroyed: it may outlive the toolkit.
        static LinkOpeners* const openers = new LinkOpeners;
        return *openers;
    }
    void open(const std::string& address) {
        // A false result is told at once, straight from the click. Otherwise the timer takes over;
        // it is started only when idle, because starting a running timer would begin its interval
        // again.
        if (!watch.open(address, std::string())) {
            tell(address);
            return;
        }
        if (!IsRunning()) Start(kOpenWatchMs);
    }
    void Notify() override {
        // The deferred call gets its own copy of the address, as it runs after this loop and its
        // references are gone.
        for (const std::string& address : watch.takeFailures()) {
            // Not inside the tick: the message's own loop runs the timer on.
            wxTheApp->CallAfter([address] { tell(address); });
        }
        // With nothing left to wait for the ticks end; the next open starts them again.
        if (!watch.watching()) Stop();
    }

private:
    static void tell(const std::string& address) {
        if (Application::GUIController::getGUIController() == nullptr) return;
        // Looked up by id at this moment, not remembered from the click: the about window may have
        // been closed and deleted while the opener was still working.
        wxWindow* about = wxWindow::FindWindowById(WindowAbout::kWindowId);
        wxWindow* parent = about != nullptr && about->IsShown() ? about : wxTheApp->GetTopWindow();
        showMessageWindow(parent, translate("WindowAbout.LinkNotOpenedMessage", "Address", address),
                          translate("WindowAbout.LinkNotOpenedTitle"), kMessageOk);
    }
    Platform::ShellWatch watch;
};

}  // namespace

wxBEGIN_EVENT_TABLE(WindowAbout, wxDialog)
    EVT_IDLE(WindowAbout::onIdle)
    EVT_BUTTON(WindowAbout::kCloseButtonId, WindowAbout::onCloseButton)
wxEND_EVENT_TABLE()

WindowAbout::WindowAbout() = default;

WindowAbout::WindowAbout(wxWindow* parent, const wxString& caption, const wxSize& size) {
    // Keeps command events inside the dialog. Without it the click that onCloseButton skips could
    // travel on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    // The style asks for neither a close box nor a resize border, so the dialog is ended by its
    // Close button or by the keys in onCharHook.
    wxDialog::Create(parent, kWindowId, caption, wxDefaultPosition, size, wxCAPTION | wxTAB_TRAVERSAL, "dialog");
    createControls();
    Application::keepCentredOnParent(*this, GetClientSize());
}

WindowAbout::~WindowAbout() {
    // The controller is a member and goes before the base class deletes the child button, so the
    // two are parted here while both still exist.
    closeController.attachTo(nullptr);
}

// Stacks three rows: the icon with the right-aligned texts, the licence, and the logo with Close.
// Only the licence row has a proportion, so it takes the height the others leave. The labels given
// here are placeholders until applySkinAndTexts replaces them.
void WindowAbout::createControls() {
    auto* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    column->Add(top, 0, wxEXPAND | wxALL, 5);
    icon = new WXUtils::TransparentBitmap(this, "staticBitmap");
    top->Add(icon, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    top->Add(texts, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    const auto text = [&](const char* placeholder) {
        auto* control = new WXUtils::TransparentText(this, placeholder, wxDefaultSize, 0);
        // A narrower border than the layout's 5 keeps the seven lines together.
        texts->Add(control, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxTOP, 2);
        return control;
    };
    header = text("LabelAboutHeader");
    title = text("LabelAboutTitle");
    build = text("LabelAboutBuild");
    company = text("LabelAboutCompany");
    address = text("LabelAboutAddress");
    const auto link = [&](const char* placeholder) {
        WXUtils::TransparentText* control = new LinkText(this, placeholder);
        texts->Add(control, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxTOP, 2);
        return control;
    };
    webLink = link("LabelAboutWeb");
    eMailLink = link("LabelAboutEmail");

    licencePanel = new wxPanel(this, kLicencePanelId, wxDefaultPosition, wxDefaultSize,
                               wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
    licencePanel->SetBackgroundColour(wxColour(0xC9, 0xD4, 0xDE));
    column->Add(licencePanel, 1, wxEXPAND | wxALL, 5);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    column->Add(bottom, 0, wxEXPAND | wxALL, 5);
    // This column holds only a spacer and balances the one with Close. The proportions are 1, 5
    // and 1, so 700 pixels are shared as 100, 500 and 100 if the contents fit, which keeps the
    // logo in the middle.
    auto* left = new wxBoxSizer(wxVERTICAL);
    bottom->Add(left, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    left->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* middle = new wxBoxSizer(wxVERTICAL);
    bottom->Add(middle, 5, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    logo = new WXUtils::TransparentBitmap(this, "staticBitmap");
    middle->Add(logo, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    middle->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* right = new wxBoxSizer(wxVERTICAL);
    bottom->Add(right, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    closeButton = new WXUtils::TransparentButton(this, kCloseButtonId, "button");
    right->Add(closeButton, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP, 5);
    closeLabel = new WXUtils::TransparentText(this, "LabelClose", wxDefaultSize, 0);
    right->Add(closeLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 5);

    // The links are texts and send no button event, so the dialog listens to their mouse events
    // itself and learns from the event's object which link is meant.
    for (WXUtils::TransparentText* link : {webLink, eMailLink}) {
        link->Bind(wxEVT_LEFT_DOWN, &WindowAbout::onLinkClick, this);
        link->Bind(wxEVT_ENTER_WINDOW, &WindowAbout::onLinkEnter, this);
        link->Bind(wxEVT_LEAVE_WINDOW, &WindowAbout::onLinkLeave, this);
        link->SetCursor(wxCursor(wxCURSOR_HAND));
    }
    Bind(wxEVT_ERASE_BACKGROUND, &WindowAbout::onEraseBackground, this);
    // The hook gets a key before the focused control does, so Tab, Return and Escape act alike
    // from the links, the licence and Close.
    Bind(wxEVT_CHAR_HOOK, &WindowAbout::onCharHook, this);
    licencePanel->Bind(wxEVT_SIZE, &WindowAbout::onLicencePanelSize, this);

    // Has to come last: it writes to the controls made above without checking that they exist.
    applySkinAndTexts();
}

void WindowAbout::applySkinAndTexts() {
    applyStyle(this, "Main");
    applyStyle(header, "AboutHeader");
    applyStyle(title, "AboutTitle");
    for (WXUtils::TransparentText* text : {build, company, address, webLink, eMailLink}) applyStyle(text, "AboutText");
    const Group& root = oemRoot();
    // The links already have the style of the plain texts; their own style goes over it only if
    // the OEM tree defines one.
    if (root.hasGroup("UI/Styles/AboutLink")) {
        applyStyle(webLink, "AboutLink");
        applyStyle(eMailLink, "AboutLink");
    }
    applyStyle(closeLabel, "ButtonLabel");

    // A name the tree lacks gives an empty wxBitmap, so the callers need no case of their own for
    // a missing picture.
    const auto picture = [&](const char* name) {
        const std::string path = std::string(kGraphics) + name;
        return root.hasValue(path) ? WXUtils::loadBitmap(root.getValue(path)) : wxBitmap();
    };
    logo->SetBitmap(picture("Logo"));
    icon->SetBitmap(picture("Icon"));
    const std::string closeSkin = std::string(kGraphics) + "ButtonClose";
    // The graphics are read before the controller is attached to the button; without a skin group
    // it is attached as it stands.
    if (root.hasGroup(closeSkin)) WXUtils::readPushButtonGraphics(root.getGroup(closeSkin), closeController);
    closeController.attachTo(closeButton);

    SetTitle(translate("WindowAbout.Title"));
    header->SetLabel(translate("WindowAbout.AboutHeader"));
    title->SetLabel(translate("WindowAbout.AboutTitle"));
    build->SetLabel(translate("WindowAbout.AboutBuild"));
    company->SetLabel(translate("WindowAbout.AboutCompany"));
    address->SetLabel(translate("WindowAbout.AboutAddress"));
    webLink->SetLabel(translate("WindowAbout.AboutWeb"));
    eMailLink->SetLabel(translate("WindowAbout.AboutEmail"));
    closeLabel->SetLabel(translate("WindowAbout.Close"));
    // New texts and pictures have new sizes; the window itself keeps its own.
    Layout();
    Refresh();
}

void WindowAbout::onIdle(wxIdleEvent& event) {
    event.Skip();
    // Idle events keep coming while the window lives; this check makes the page once.
    if (licencePage != nullptr) return;
    // The size is asked for here because the panel's last size event may have come before there
    // was a page to resize.
    licencePage = new wxHtmlWindow(licencePanel, wxID_ANY, wxPoint(1, 1), licencePageSize(),
                                   wxHW_DEFAULT_STYLE | wxBORDER_NONE, "htmlWindow");
    // Set before the page is loaded, so the licence is laid out in this font size from the start.
    licencePage->SetStandardFonts(9);
    licencePage->SetPage(licenceText(oemRoot()));
}

// No sizer holds the page, so it follows its panel by hand. The offset of one pixel is the left
// and top part of the border that licencePageSize leaves free.
void WindowAbout::onLicencePanelSize(wxSizeEvent& event) {
    event.Skip();
    if (licencePage != nullptr) licencePage->SetSize(wxRect(wxPoint(1, 1), licencePageSize()));
}

wxSize WindowAbout::licencePageSize() const {
    // One pixel of the panel shows around the page as the card's border. A
    // panel not laid out yet (or too small) gives no negative size, which the
    // toolkit refuses with a complaint on standard error.
    const wxSize size = licencePanel->GetClientSize();
    // A panel of 300 by 120 gives a page of 298 by 118; a width of 1 gives 0, not -1.
    return wxSize(std::max(0, size.x - 2), std::max(0, size.y - 2));
}

void WindowAbout::onCloseButton(wxCommandEvent& event) {
    event.Skip();
    // EndModal is valid only while ShowModal runs. For a dialog opened with Show this handler ends
    // nothing.
    if (IsModal()) EndModal(kClosed);
}

// Escape and Return close the window as its only button does; Return and
// Space on a link that has the focus open it. Tab goes round the links, the
// licence and Close (the toolkit's own order passes the links by).
void WindowAbout::onCharHook(wxKeyEvent& event) {
    wxWindow* focus = FindFocus();
    const bool onLink = focus != nullptr && (focus == webLink || focus == eMailLink);
    // A case that returns swallows the key; one that breaks reaches the Skip at the end and lets
    // the key go on to the focused control.
    switch (event.GetKeyCode()) {
        case WXK_TAB:
            if (event.ControlDown() || event.AltDown()) break;
            nextStop(focus, !event.ShiftDown())->SetFocusFromKbd();
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
        case WXK_SPACE:
            if (onLink) {
                openLink(focus);
                return;
            }
            // Away from the links Space still belongs to the focused control, for example to press
            // Close, while Return falls through and ends the dialog.
            if (event.GetKeyCode() == WXK_SPACE) break;
            [[fallthrough]];
        case WXK_ESCAPE:
            if (IsModal()) EndModal(kClosed);
            return;
        default:
            break;
    }
    event.Skip();
}

wxWindow* WindowAbout::nextStop(const wxWindow* from, bool forward) const {
    // Built anew at each call, because the licence page joins the round only once onIdle has made
    // it.
    std::vector<wxWindow*> stops = {webLink, eMailLink};
    if (licencePage != nullptr) stops.push_back(licencePage);
    stops.push_back(closeButton);
    const auto at = std::find(stops.begin(), stops.end(), from);
    // With the focus on none of the stops, or nowhere, Tab enters at the first link and Shift+Tab
    // at Close.
    if (at == stops.end()) return forward ? stops.front() : stops.back();
    const size_t index = size_t(at - stops.begin());
    // The size is added before 1 is taken off, so the unsigned index cannot drop below zero: with
    // four stops, going back from 0 gives (0 + 4 - 1) % 4 = 3, which is Close.
    return stops[forward ? (index + 1) % stops.size() : (index + stops.size() - 1) % stops.size()];
}

void WindowAbout::onLinkClick(wxMouseEvent& event) {
    openLink(event.GetEventObject());
}

// Called with the object of a mouse event or with the focused window; anything but the two links
// is ignored.
void WindowAbout::openLink(const wxObject* link) {
    if (link != webLink && link != eMailLink) return;
    const wxString url = translate(aboutLinkUrlKey(link == webLink ? AboutLink::Web : AboutLink::EMail));
    // An empty translation, which is also what comes back without a controller, leaves the link
    // without effect.
    if (!url.empty()) LinkOpeners::get().open(url.utf8_string());
}

void WindowAbout::onLinkEnter(wxMouseEvent& event) {
    if (auto* text = dynamic_cast<WXUtils::TransparentText*>(event.GetEventObject())) {
        // The underline is set on a copy, so the link shows it only after SetFont.
        wxFont font = text->GetFont();
        font.SetUnderlined(true);
        text->SetFont(font);
    }
}

void WindowAbout::onLinkLeave(wxMouseEvent& event) {
    if (auto* text = dynamic_cast<WXUtils::TransparentText*>(event.GetEventObject())) {
        wxFont font = text->GetFont();
        font.SetUnderlined(false);
        text->SetFont(font);
    }
}

// The event is not skipped, so the toolkit's default erasing does not follow and replace what is
// painted here.
void WindowAbout::onEraseBackground(wxEraseEvent& event) {
    if (wxDC* dc = event.GetDC()) paintWindowBackground(*this, *dc, "Main");
}
