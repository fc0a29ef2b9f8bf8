#pragma once
// The user's well-known folders, as the desktop names them.
#include <string>
#include <vector>

namespace Platform {

// The user's documents folder: XDG_DOCUMENTS_DIR of the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, $XDG_CONFIG_HOME defaulting to
// $HOME/.config), else $HOME/Documents. Never made here: whoever writes
// there makes it (the folder may lie on a medium that is only read). Empty
// (last error set) without a home folder or when something other than a
// folder stands at its name.
std::string userDocumentsFolder();

// The folders the toolkit's file and folder choosers make and write as they
// open and close (bookmarks, recently used files, settings, thumbnails): the
// user's configuration, data and cache folders, $XDG_CONFIG_HOME,
// $XDG_DATA_HOME and $XDG_CACHE_HOME where set and not empty, taken as they
// are (as the toolkit takes them), else ".config", ".local/share" and ".cache"
// in the home folder ($HOME, else the user's entry in the password file). A
// folder that cannot be named (no home folder) is left out. Never made here.
std::vector<std::string> chooserStoreFolders();

// The user's home folder: $HOME, else the password file's entry of the user
// (as the toolkit's file chooser takes it); empty when neither names one.
std::string userHomeFolder();

// A path as typed where a file chooser would have been: "~" and a path
// starting with "~/" stand for `home` (as the chooser's location field takes
// them), an absolute path is kept. Empty for anything else (a relative path,
// "~name"), and for "~" without an absolute `home`: such a path would be taken
// against the program's working folder, not where the user meant.
std::string absoluteTypedPath(const std::string& typed, const std::string& home);

// The documents folder named by a user-dirs text, with "$HOME" expanded; empty
// when the text names none or names a relative path.
std::string documentsFolderFromUserDirs(const std::string& text, const std::string& home);

}  // namespace Platform
