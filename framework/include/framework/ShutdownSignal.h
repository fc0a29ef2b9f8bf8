#pragma once
// A logout or the system's shutdown ends a desktop program with SIGTERM or
// SIGHUP. The handler only notes it; the program's tick closes its main
// window as a forced close (running work is cancelled and waited for), so
// the settings are saved and the program ends normally.
namespace Application {

void installShutdownSignals();
// True once after a signal arrived.
bool takeShutdownRequest();

// The last signal that asked the program to end and the process that sent
// it (0, 0 before any), for the log.
struct ShutdownRequest {
    int signal = 0;
    long sender = 0;
};
ShutdownRequest lastShutdownRequest();

}  // namespace Application
