#include "uiwindows/MessageWindow.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "WindowServices.h"
#include "gui/OwnerPlacement.h"
#include "uiwindows/MessageButtons.h"

wxIMPLEMENT_DYNAMIC_CLASS(MessageWindow, wxDialog);

using namespace UIWindows;

wxBEGIN_EVENT_TABLE(MessageWindow, wxDialog)
    EVT_WINDOW_CREATE(MessageWindow::onCreate)
wxEND_EVENT_TABLE()

MessageWindow::MessageWindow() = default;

MessageWindow::MessageWindow(wxWindow* parent, const wxString& caption, const wxPoint& position, const wxSize& size) {
    Create(parent, caption, position, size);
}

bool MessageWindow::Create(wxWindow* parent, const wxString& caption, const wxPoint& position, const wxSize& size) {
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    // A hidden parent (the splash, a closed file chooser) would place and
    // size the box by a window nobody sees.
    parent = Application::shownOwner(parent);
    wxDialog::Create(parent, kWindowId, caption, position, size,
                     wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL, "dialog");
    createControls();
    if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
    Bind(wxEVT_CHAR_HOOK, &MessageWindow::onCharHook, this);
    Bind(wxEVT_ERASE_BACKGROUND, &MessageWindow::onEraseBackground, this);
    return true;
}

void MessageWindow::createControls() {
    auto* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);
    auto* textRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(textRow, 0, wxEXPAND | wxALL, 5);
    messageText = new wxStaticText(this, wxID_STATIC, wxGetTranslation("Static text"), wxDefaultPosition,
                                   wxDefaultSize, wxALIGN_CENTRE, "staticText");
    textRow->Add(messageText, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    column->Add(5, 5, 1, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    buttonRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(buttonRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void MessageWindow::prepare(const wxString& message, const wxString& caption, int flags) {
    applyStyle(this, "Main");
    applyStyle(messageText, "Main");
    for (const MessageButton& entry : messageButtonsFor(flags)) {
        auto* button = new wxButton(this, entry.id, translate(entry.captionKey), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "button");
        buttonRow->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        if (entry.focus) button->SetFocus();
        button->Bind(wxEVT_BUTTON, &MessageWindow::onButton, this);
        applyStyle(button, "TextButton");
        buttonMap[entry.id] = entry.flag;
    }
    SetTitle(caption);
    messageText->SetLabel(message);
    // Wrapped at word breaks to fit the main window (or, without one, two
    // thirds of the screen); never cut.
    // The inside's width: the toolkit's guess of a frame not yet drawn differs
    // between the first window and later ones, so it takes no part.
    const int limit = widthLimit();
    const int textLimit = std::max(limit - 2 * kTextMargin, 100);
    if (messageText->GetBestSize().x > textLimit) {
        messageText->Wrap(textLimit);
        messageText->InvalidateBestSize();
    }
    Fit();
    // Wide enough for the whole title as far as the limit allows.
    wxClientDC dc(this);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
    const int titleWidth = dc.GetTextExtent(caption).x + kTitleBarExtra;
    if (GetClientSize().x < titleWidth) SetClientSize(std::min(titleWidth, limit), GetClientSize().y);
    Layout();
    // Kept whole and over the parent once the window manager has framed it.
    Application::keepCentredOnParent(*this, GetClientSize());
}

int MessageWindow::widthLimit() const {
    const int display = wxDisplay::GetFromWindow(this);
    const int screen = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea().width;
    const wxWindow* owner = GetParent() != nullptr ? wxGetTopLevelParent(GetParent()) : nullptr;
    if (owner != nullptr && owner->GetClientSize().x > 0) return std::min(owner->GetClientSize().x, screen);
    return screen * 2 / 3;
}

int MessageWindow::createButtons(const wxString& message, const wxString& caption, int flags) {
    prepare(message, caption, flags);
    return ShowModal();
}

void MessageWindow::onButton(wxCommandEvent& event) {
    const auto found = buttonMap.find(event.GetId());
    if (found == buttonMap.end()) return;
    EndModal(found->second);
}

// Escape answers as the close box does, also when no button is shown (the
// window could otherwise only be left with the mouse).
void MessageWindow::onCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    if (IsModal()) EndModal(wxID_CANCEL);
}

void MessageWindow::onEraseBackground(wxEraseEvent& event) {
    if (wxDC* dc = event.GetDC()) paintWindowBackground(*this, *dc, "Main");
}

void MessageWindow::onCreate(wxWindowCreateEvent& event) {
    event.Skip();
}
