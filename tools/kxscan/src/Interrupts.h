#pragma once
// SIGINT and SIGTERM during a scan: while an object lives, both signals are
// blocked in every thread started after it and taken by its own thread, which
// cancels the engine (a cancel before the pass has begun is repeated until the
// pass takes it). The engine then stops searching and finishes the finds it
// took, and the scan ends canceled; a second signal, a second or more after
// the first, cancels again, which ends that finishing at once (what was
// written is kept as partial). A thread started before it (the engine's, a sanitizer's) may
// still be handed the signal: a handler then records it, so it is never
// taken as the default action that ends the process. One object at a time.
#include <atomic>
#include <csignal>
#include <thread>

namespace KX {
class Kestrix;
}

namespace KxScan {

// From here on SIGINT and SIGTERM are recorded, never taken as the default
// action that ends the process: the Interrupts object made later acts on one
// that came before it at once. For a command that makes one.
void recordInterruptsFromNow();

class Interrupts {
public:
    explicit Interrupts(KX::Kestrix& engine);
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // The signal that came, or 0.
    int received() const { return m_signal.load(); }
    // A second signal came and aborted the finishing.
    bool receivedAgain() const { return m_again.load(); }

private:
    void run();

    KX::Kestrix& m_engine;
    sigset_t m_set{};
    sigset_t m_previous{};
    struct sigaction m_previousInt{};
    struct sigaction m_previousTerm{};
    std::atomic<int> m_signal{0};
    std::atomic<bool> m_again{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace KxScan
