#pragma once
// Ending the program while one of its threads waits in the system for a read of
// a medium that does not answer. No signal ends such a read, and the thread in
// it keeps the process, and with it the connection to the display, alive until
// the read ends: the windows would stay on screen, frozen, for minutes.
namespace Application {

// Call after the toolkit has ended (the windows closed, the settings saved).
// Sends the display what it has not been sent yet and closes the connection,
// so the display server takes the program's windows off the screen at once,
// then ends the process with `code` without the exit handlers (which could
// still use the display). The system removes the process once the waiting
// read has ended.
[[noreturn]] void endLeavingWaitingReads(int code);

}  // namespace Application
