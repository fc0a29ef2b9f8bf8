#include "Interrupts.h"

#include <pthread.h>

#include <ctime>

#include "engine/Kestrix.h"

namespace KxScan {

namespace {

// Set by the handler (a lock-free atomic is safe in one).
std::atomic<int> g_caught{0};

void recordSignal(int signal) { g_caught.store(signal); }

void installRecorder(struct sigaction* previousInt, struct sigaction* previousTerm) {
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, previousInt);
    sigaction(SIGTERM, &action, previousTerm);
}

}  // namespace

void recordInterruptsFromNow() { installRecorder(nullptr, nullptr); }

Interrupts::Interrupts(KX::Kestrix& engine) : m_engine(engine) {
    // A signal recorded before (see recordInterruptsFromNow) is acted on.
    installRecorder(&m_previousInt, &m_previousTerm);
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    m_thread = std::thread([this] { run(); });
}

Interrupts::~Interrupts() {
    m_stop.store(true);
    m_thread.join();
    // Still pending ones reach the handler, then the earlier handling returns.
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    sigaction(SIGINT, &m_previousInt, nullptr);
    sigaction(SIGTERM, &m_previousTerm, nullptr);
    // Acted on by this object: the next one starts without it.
    g_caught.store(0);
}

void Interrupts::run() {
    const timespec wait{0, 100 * 1000 * 1000};
    while (!m_stop.load()) {
        int signal = sigtimedwait(&m_set, nullptr, &wait);
        if (signal <= 0) signal = g_caught.load();
        if (signal > 0 && m_signal.load() == 0) m_signal.store(signal);
        if (m_signal.load() != 0) m_engine.cancel();
    }
}

}  // namespace KxScan
