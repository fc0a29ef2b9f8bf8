#pragma once
// Dialogs over the window they belong to. A window manager frames a window
// only once it is shown: the frame's size is known late, and the toolkit may
// then take it from the window's area (cutting its last line of text) or the
// manager may place the window by a rule of its own. Main thread only.
#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

namespace Application {

// The shown top-level window `parent` belongs to; when it has none or that
// one is hidden (a splash window, a closed file chooser), the application's
// top window if shown, else the first shown top-level window; null when none
// is shown. Never `self`.
wxWindow* shownOwner(wxWindow* parent, const wxWindow* self = nullptr);

// Centres `window` on its parent (on the screen without a shown parent) now,
// and again whenever its size changes while it is shown, or the window
// manager moves it within `graceMs` of its showing, until the user moves it.
// With `client` given, the window's area is kept at least that large. While
// the window is hidden, the frame the manager reports for it (none, for a
// withdrawn window) is not taken as the frame of later windows.
// The state lives as long as the window.
void keepCentredOnParent(wxTopLevelWindow& window, const wxSize& client = wxDefaultSize, int graceMs = 2000);

}  // namespace Application
