#pragma once
// The toolkit's file and folder choosers make and write the user's
// configuration, data and cache folders as they open and close. While one of
// those lies on the medium being searched (see
// KXBaseController::isChooserStoreOnSearchedMedium) no chooser is opened:
// the path is asked as text instead, and the box says why. UI thread only.
#include <functional>

#include <wx/string.h>

class wxWindow;

namespace KXUI {

// `openChooser` opens the toolkit's chooser and gives its path (empty:
// cancelled); it runs only where that writes nothing onto the searched
// medium. Otherwise a text box titled `title` starts at `start`; with
// `askBeforeReplacing` (a chooser with the toolkit's overwrite prompt) an
// existing file typed is asked about first (see UIWindows::choosePath).
// Empty when cancelled.
wxString choosePath(wxWindow* parent, const wxString& title, const wxString& start,
                    const std::function<wxString()>& openChooser, bool askBeforeReplacing = false);

}  // namespace KXUI
