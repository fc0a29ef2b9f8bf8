#include "framework/ShutdownSignal.h"

#include <signal.h>

#include <atomic>

namespace Application {

namespace {

std::atomic<bool> s_requested{false};

void onSignal(int) {
    s_requested.store(true);
}

}  // namespace

void installShutdownSignals() {
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool takeShutdownRequest() {
    return s_requested.exchange(false);
}

}  // namespace Application
