#pragma once
// Where the keyboard starts on a page just shown: its first control that takes
// the focus, else the first fallback (the buttons beside the page) that is
// shown and enabled; never a window that is gone, hidden or disabled, from
// which Tab would start nowhere. UI thread only.
#include <initializer_list>

class wxWindow;

namespace WXUtils {

// Gives the keyboard focus to the first control inside `area` (null: none),
// else to the first shown and enabled window of `fallbacks` (nulls skipped).
// Returns the window that got it, or null when none could take it (the focus
// is then where it was, or on `area` itself).
wxWindow* focusFirstControl(wxWindow* area, std::initializer_list<wxWindow*> fallbacks);

}  // namespace WXUtils
