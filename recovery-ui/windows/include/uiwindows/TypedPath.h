#pragma once
// The path a file or folder chooser would give, asked as text where the
// toolkit's chooser must not open: it makes and writes the user's
// configuration, data and cache folders as it opens and closes
// (Platform::chooserStoreFolders), and each program knows where nothing may be
// written. UI thread only.
#include <functional>

#include <wx/string.h>

class wxWindow;

namespace UIWindows {

// `openChooser` (the toolkit's chooser: its path, empty when cancelled) unless
// `chooserBarred`; then a text box over `parent` titled `title` that says
// `why` and starts at `start`. A typed "~" or "~/..." is taken in the home
// folder (Platform::absoluteTypedPath); another path that is not absolute is
// told ("PathChooser.NotAbsoluteMessage") and asked again. With `askBeforeReplacing` (as a chooser that
// asks before it takes an existing file), a typed path where something exists
// is taken only once the user answered Yes to replacing it
// ("PathChooser.ReplaceMessage"); No asks the path again. Empty when
// cancelled.
wxString choosePath(wxWindow* parent, bool chooserBarred, const wxString& why, const wxString& title,
                    const wxString& start, const std::function<wxString()>& openChooser,
                    bool askBeforeReplacing = false);

}  // namespace UIWindows
