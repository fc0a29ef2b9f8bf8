#pragma once
// Tab and Shift+Tab out of a wizard list (a grid in row mode): the toolkit's
// own way out of a grid fails on this platform and moves the grid's cursor
// down instead, so the keyboard could never leave the list. These move the
// focus to the next or previous control of the top-level window, in window
// order, as Tab does between other controls. UI thread only.
class wxGrid;
class wxWindow;

namespace KXUI {

// Binds Tab and Shift+Tab of the grid's cell area to keyboardNeighbour.
void leaveGridByTab(wxGrid* grid);

// The next (or previous) control after `from` that takes the focus from the
// keyboard, wrapping around within from's top-level window; a grid counts as
// one control. Null when there is none other.
wxWindow* keyboardNeighbour(wxWindow* from, bool forward);

}  // namespace KXUI
