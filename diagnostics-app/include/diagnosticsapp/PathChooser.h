#pragma once
// The card program's file choosers: the toolkit's chooser, unless one of the
// folders it writes lies on a card worked on (see ChooserStoreCheck.h); then
// the path is asked as text, in a box that names that folder and says why
// ("PathChooser.TypedPathMessage"). UI thread only; a controller exists.
#include <functional>

#include <wx/string.h>

class QZMDevice;
class wxWindow;

// `openChooser` opens the toolkit's chooser and gives its path (empty:
// cancelled); `wizardDevice` is the card of the wizard asking (null outside
// one). Otherwise a text box over `parent` titled `title` starts at `start`;
// with `askBeforeReplacing` (a chooser with the toolkit's overwrite prompt)
// an existing file typed is asked about first (see UIWindows::choosePath).
// Empty when cancelled.
wxString choosePath(wxWindow* parent, const wxString& title, const wxString& start, const QZMDevice* wizardDevice,
                    const std::function<wxString()>& openChooser, bool askBeforeReplacing = false);
