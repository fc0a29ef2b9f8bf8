/*
 * SIGTERM and SIGHUP only set an atomic flag, because little may be called from a signal handler;
 * a timer polls it every 100 ms and runs the callback from the event loop.
 */
#include "recovery-ui/ShutdownSignal.h"

#include <signal.h>

#include <atomic>
#include <utility>

namespace KXUI {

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
    // Reading also clears the flag, so several signals between two polls give one callback.
    return s_requested.exchange(false);
}

ShutdownWatch::ShutdownWatch(std::function<void()> onRequest) : m_onRequest(std::move(onRequest)) {
    Start(100, wxTIMER_CONTINUOUS);
}

ShutdownWatch::~ShutdownWatch() {
    Stop();
}

void ShutdownWatch::Notify() {
    if (takeShutdownRequest() && m_onRequest) m_onRequest();
}

}  // namespace KXUI
