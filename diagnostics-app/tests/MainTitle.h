#pragma once
// The card program's main window, by its title (a regular expression).
inline constexpr const char* kMainTitle = "^QZM - memory card diagnostics$";
