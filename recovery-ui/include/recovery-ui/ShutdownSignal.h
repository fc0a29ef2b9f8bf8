#pragma once
// A logout or the system's shutdown ends a desktop program with SIGTERM or
// SIGHUP. The handler only notes it; the controller's tick closes the main
// window as a forced close (running work is cancelled and waited for).
namespace KXUI {

void installShutdownSignals();
// True once after a signal arrived.
bool takeShutdownRequest();

}  // namespace KXUI
