/*
 * Turns SIGTERM and SIGHUP into a flag that the program collects with takeShutdownRequest().
 */
#include "framework/ShutdownSignal.h"

#include <signal.h>

#include <atomic>

namespace Application {

namespace {

std::atomic<bool> s_requested{false};
std::atomic<int> s_signal{0};
std::atomic<long> s_sender{0};

// Only stores atomics, as little else is allowed in a signal handler. The flag comes last, so
// whoever sees it finds signal and sender filled in.
void onSignal(int signal, siginfo_t* info, void*) {
    s_signal.store(signal);
    s_sender.store(info != nullptr ? long(info->si_pid) : 0L);
    s_requested.store(true);
}

}  // namespace

void installShutdownSignals() {
    struct sigaction action = {};
    action.sa_sigaction = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool takeShutdownRequest() {
    // Reads and clears in one step, so one request is not reported twice.
    return s_requested.exchange(false);
}

ShutdownRequest lastShutdownRequest() { return {s_signal.load(), s_sender.load()}; }

}  // namespace Application
