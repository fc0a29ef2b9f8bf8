#pragma once
// The start-up splash: a borderless window above the others that shows the
// bitmap "UI/Graphics/WindowSplash/Splash" and hides itself after
// "Settings/SplashDisplayTime" seconds. It does not block other windows.
#include <wx/dialog.h>
#include <wx/timer.h>

class wxStaticBitmap;

namespace KXUI {

class WindowSplash : public wxDialog {
public:
    WindowSplash() = default;
    WindowSplash(const wxString& caption, const wxSize& size);
    bool Create(const wxString& caption, const wxSize& size);

    // The controller's test: the bitmap value exists and the time is an int32 of 1 or more.
    static bool isWanted();

private:
    void createControls();
    void onTimer(wxTimerEvent& event);

    wxStaticBitmap* m_bitmap = nullptr;
    wxTimer m_timer;

    wxDECLARE_DYNAMIC_CLASS(WindowSplash);
};

}  // namespace KXUI
