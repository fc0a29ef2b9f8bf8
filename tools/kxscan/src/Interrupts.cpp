#include "Interrupts.h"

#include <pthread.h>

#include <chrono>
#include <ctime>

#include "engine/Kestrix.h"

namespace KxScan {

namespace {

// Set by the handler (lock-free atomics are safe in one): the signal, and
// how many came that were not yet acted on.
std::atomic<int> g_caught{0};
std::atomic<int> g_uncounted{0};

void recordSignal(int signal) {
    g_caught.store(signal);
    g_uncounted.fetch_add(1);
}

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
    g_uncounted.store(0);
}

void Interrupts::run() {
    const timespec wait{0, 100 * 1000 * 1000};
    // A signal within this long of the first is the same stop: one sent to
    // the process and to its group at once (as `timeout` passes one on, or a
    // terminal's Ctrl-C through a wrapper) comes twice.
    constexpr auto sameStop = std::chrono::seconds(1);
    std::chrono::steady_clock::time_point first{};
    bool stopped = false;  // the pass took the first cancel
    bool aborted = false;
    while (!m_stop.load()) {
        int signal = sigtimedwait(&m_set, nullptr, &wait);
        int count = signal > 0 ? 1 : 0;
        if (const int recorded = g_uncounted.exchange(0); recorded > 0) {
            count += recorded;
            if (signal <= 0) signal = g_caught.load();
        }
        const auto now = std::chrono::steady_clock::now();
        if (count > 0 && m_signal.load() == 0) {
            m_signal.store(signal);
            first = now;
        } else if (count > 0 && now - first >= sameStop && !aborted) {
            aborted = true;
        }
        if (m_signal.load() != 0 && !stopped) stopped = m_engine.cancel() == resOK;
        if (aborted && stopped && !m_again.load()) {
            m_again.store(true);
            m_engine.cancel();
        }
    }
}

}  // namespace KxScan
