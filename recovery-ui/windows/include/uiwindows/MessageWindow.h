#pragma once
// The skinned modal message box of both programs: a centred text above a row
// of up to four buttons (Yes, No, Ok, Cancel) chosen by button flags
// (MessageButtons.h); the run answers the flag of the button pressed, or
// kMessageClosed (5101) when the window was closed through its title bar or
// with Escape. Looks: the named styles "Main" (window and text) and
// "TextButton" (buttons); captions: "MessageBox.Yes", "MessageBox.No",
// "MessageBox.Ok", "MessageBox.Cancel". Lines longer than the window may be
// are wrapped at word breaks: the window is at most as wide as the shown
// window it belongs to (the parent's, else the application's; two thirds of
// the screen without one), centred on it, and wide enough for its title
// within that width. Once shown and framed by a window manager it is centred
// again and given back any of its area the frame took.
//
// Use (UI thread; a GUI controller exists):
//   MessageWindow window(parent, "MessageWindow", wxPoint(0, 0), wxSize(400, 300));
//   const int answer = window.createButtons(message, caption, flags);
// then destroy the window (on the stack: leave the scope; on the heap:
// Destroy()). createButtons is called once per window. Registered for
// creation by class name.
#include <map>

#include <wx/dialog.h>

class wxBoxSizer;
class wxStaticText;

class MessageWindow : public wxDialog {
public:
    static constexpr wxWindowID kWindowId = 10034;

    MessageWindow();
    MessageWindow(wxWindow* parent, const wxString& caption, const wxPoint& position, const wxSize& size);
    // Always true.
    bool Create(wxWindow* parent, const wxString& caption, const wxPoint& position, const wxSize& size);

    // Styles, buttons and texts (prepare), then the modal run; returns its answer.
    int createButtons(const wxString& message, const wxString& caption, int flags);
    // Everything createButtons does before the modal run: the window is
    // fitted and centred, not shown (see Application::keepCentredOnParent).
    void prepare(const wxString& message, const wxString& caption, int flags);

    wxStaticText* getMessageText() const { return messageText; }
    // Window id -> answer of the buttons shown.
    const std::map<int, int>& getButtonMap() const { return buttonMap; }

    // Width the window's inside may take: the main window's inside (see above).
    int widthLimit() const;

private:
    // Space left and right of the text inside the window.
    static constexpr int kTextMargin = 10;
    // The title bar's buttons and padding beside the title.
    static constexpr int kTitleBarExtra = 120;

    void createControls();
    void onButton(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onEraseBackground(wxEraseEvent& event);
    void onCreate(wxWindowCreateEvent& event);

    std::map<int, int> buttonMap;
    wxStaticText* messageText = nullptr;
    wxBoxSizer* buttonRow = nullptr;

    wxDECLARE_DYNAMIC_CLASS(MessageWindow);
    wxDECLARE_EVENT_TABLE();
};

