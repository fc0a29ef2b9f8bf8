#pragma once
// The whole question or notice in one call, as both programs' controllers ask
// it: a MessageWindow over `parent` (may be null) with the placeholder caption
// "MessageWindow", position (0, 0) and size 400 x 300 (fitting and centring
// override both), run with the texts and flags, then destroyed. Returns the
// pressed button's flag, or kMessageClosed (5101) for the close box or Escape.
// UI thread only; a GUI controller exists.
#include <wx/string.h>

class wxWindow;

namespace UIWindows {

int showMessageWindow(wxWindow* parent, const wxString& message, const wxString& caption, int flags);

}  // namespace UIWindows
