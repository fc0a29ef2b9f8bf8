#pragma once
// The user's well-known folders, as the desktop names them.
#include <string>

namespace Platform {

// The user's documents folder: XDG_DOCUMENTS_DIR of the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, $XDG_CONFIG_HOME defaulting to
// $HOME/.config), else $HOME/Documents. Never made here: whoever writes
// there makes it (the folder may lie on a medium that is only read). Empty
// (last error set) without a home folder or when something other than a
// folder stands at its name.
std::string userDocumentsFolder();

// The documents folder named by a user-dirs text, with "$HOME" expanded; empty
// when the text names none or names a relative path.
std::string documentsFolderFromUserDirs(const std::string& text, const std::string& home);

}  // namespace Platform
