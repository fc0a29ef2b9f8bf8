#pragma once
// The toolkit's own consistency checks in a program users run. By default a
// failed check shows a modal box (Stop/Continue) that blocks the program, a
// logout's signal included, until someone answers it. Once installed, a failed
// check is written to the program's log as an error and the program goes on.
namespace Application {

// Call once on the UI thread before any window is made; it stays for the
// process's life. Any thread's failed checks are logged.
void logToolkitAsserts();

}  // namespace Application
