#pragma once
// A logout or the system's shutdown ends a desktop program with SIGTERM or
// SIGHUP. The handler only notes it; the program's tick closes its main
// window as a forced close (running work is cancelled and waited for), so
// the settings are saved and the program ends normally.
namespace Application {

void installShutdownSignals();
// True once after a signal arrived.
bool takeShutdownRequest();

}  // namespace Application
