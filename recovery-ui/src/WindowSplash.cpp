/*
 * Shows a borderless window that stays on top with one bitmap, and closes it again after a set
 * number of seconds. isWanted checks the two settings that createControls later reads. Create
 * builds the dialog, fills it and only then centres it; the timer started while filling leads
 * through onTimer to Close.
 */
#include "recovery-ui/WindowSplash.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "UiText.h"
#include "widgets/SkinReaders.h"

namespace KXUI {

namespace {
constexpr wxWindowID kSplashId = 10067;
constexpr char kBitmapKey[] = "UI/Graphics/WindowSplash/Splash";
constexpr char kTimeKey[] = "Settings/SplashDisplayTime";
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(WindowSplash, wxDialog);

WindowSplash::WindowSplash(const wxString& caption, const wxSize& size) {
    Create(caption, size);
}

bool WindowSplash::isWanted() {
    const Group& oem = oemRoot();
    if (!oem.hasValue(kBitmapKey) || !oem.hasValue(kTimeKey)) return false;
    // The type is tested before getInt, so a time of another type means no splash.
    const Variant& time = oem.getValue(kTimeKey).getVariant();
    return time.getType() == vtInt32 && time.getInt() >= 1;
}

bool WindowSplash::Create(const wxString& caption, const wxSize& size) {
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(nullptr, kSplashId, caption, wxDefaultPosition, size, wxNO_BORDER | wxSTAY_ON_TOP, "dialog");
    createControls();
    if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void WindowSplash::createControls() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    m_bitmap = new wxStaticBitmap(this, 5105, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    sizer->Add(m_bitmap, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    m_bitmap->SetBitmap(WXUtils::loadBitmap(oemRoot().getValue(kBitmapKey)));
    // The bitmap is set by now, so the window takes its size.
    Fit();
    m_timer.Bind(wxEVT_TIMER, &WindowSplash::onTimer, this);
    const int seconds = oemInt(kTimeKey);
    // The controller shows no splash for a time below one second.
    if (seconds >= 1) m_timer.Start(1000 * seconds, wxTIMER_CONTINUOUS);
}

void WindowSplash::onTimer(wxTimerEvent&) {
    // The timer is continuous and would tick again if not stopped.
    m_timer.Stop();
    Close();
}

}  // namespace KXUI
