#pragma once
// Shows the about window modally over `parent`.
class wxWindow;

namespace KXUI {

void runAboutWindow(wxWindow* parent);

}  // namespace KXUI
