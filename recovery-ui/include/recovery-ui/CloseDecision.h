#pragma once
// What a close request of the main window does. A scan or save that runs
// refuses a close the user can take back; a forced close (logout, the window
// manager) cancels the work and waits for it, so nothing is left half written.
namespace KXUI {

enum class CloseAction { refuse, stopWorkThenClose, close };

CloseAction decideClose(bool busy, bool canRefuse);

}  // namespace KXUI
