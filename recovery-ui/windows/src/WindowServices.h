#pragma once
// What the shared windows take from the running program: translated texts,
// named styles and the OEM tree. Each works, doing nothing or giving an empty
// result, while the program has no controller (a window built in a test).
#include <string>

#include <wx/colour.h>
#include <wx/string.h>

class Group;
class wxDC;
class wxWindow;

namespace UIWindows {

// The translation of `id` without call variables; empty without a controller.
wxString translate(const std::string& id);
// The same with the call variable `name` set to `value`.
wxString translate(const std::string& id, const std::string& name, const std::string& value);
// Applies the named style; nothing without a GUI controller.
void applyStyle(wxWindow* window, const std::string& style);
// The OEM root (an empty group without a controller).
const Group& oemRoot();
// Fills the client area with the vertical gradient of the style's
// "GradientStartColor" and "GradientEndColor" when both are integers, else
// with the window's background colour.
void paintWindowBackground(wxWindow& window, wxDC& dc, const std::string& style);

}  // namespace UIWindows
