#pragma once
// Some window managers place a window they map by a rule of their own (the
// screen's corner, say) and ignore the position it was given before it was
// shown. keepMappedPlacement answers such a placement with a move back, which
// they do honour. The move back gives the size again: while the manager
// reparents the window the toolkit may report a size of a few pixels, which a
// plain move would then raise to the window's minimum size. Main thread only.
#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace Application {

// From the next time `window` is shown: the first move that leaves the
// position of `placement`, before the window is first mapped or within
// `graceMs` of that, is undone, once, with the placement's size; a move after
// that (the user's) stays.
void keepMappedPlacement(wxTopLevelWindow& window, const wxRect& placement, int graceMs = 3000);

}  // namespace Application
