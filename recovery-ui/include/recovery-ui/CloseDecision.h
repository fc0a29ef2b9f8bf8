#pragma once
// What a close request of the main window does. A scan or save that runs
// refuses a close the user can take back; a forced close (logout, the window
// manager) cancels the work and waits for it, so nothing is left half written.
// Finds not saved yet are discarded only after the user was asked, unless the
// close is forced (nobody can be asked at logout).
namespace KXUI {

enum class CloseAction { refuse, stopWorkThenClose, askThenClose, close };

CloseAction decideClose(bool busy, bool canRefuse, bool unsavedFinds = false);

}  // namespace KXUI
