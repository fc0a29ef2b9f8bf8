#pragma once
// The user's well-known folders, as the desktop names them.
#include <string>

namespace Platform {

// The user's documents folder: XDG_DOCUMENTS_DIR of the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, $XDG_CONFIG_HOME defaulting to
// $HOME/.config), else $HOME/Documents; created when missing. Empty (last
// error set) without a home folder or when the folder cannot be made.
std::string userDocumentsFolder();

// The documents folder named by a user-dirs text, with "$HOME" expanded; empty
// when the text names none or names a relative path.
std::string documentsFolderFromUserDirs(const std::string& text, const std::string& home);

}  // namespace Platform
