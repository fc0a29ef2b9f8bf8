#pragma once
// Asks a top-level window to close as the close box of its title bar does:
// the window manager's WM_DELETE_WINDOW message, sent straight to the window
// (the test screens run no window manager). Test code only.
#include <string>

// `display` such as ":71", `window` the decimal X window id (as xdotool
// prints it). False when the display or the window cannot be reached.
bool requestWindowClose(const std::string& display, const std::string& window);
