#pragma once
// Some window managers place a window they map by a rule of their own (the
// screen's corner, say) and ignore the position it was given before it was
// shown. keepMappedPlacement answers such a placement with a move back, which
// they do honour. Main thread only.
#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace Application {

// From the next time `window` is shown: the first move within `graceMs` that
// leaves `position` is undone, once; a move after that (the user's) stays.
void keepMappedPlacement(wxTopLevelWindow& window, const wxPoint& position, int graceMs = 3000);

}  // namespace Application
