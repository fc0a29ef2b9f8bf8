#include "Interrupts.h"

#include <pthread.h>

#include <ctime>

#include "engine/Kestrix.h"

namespace KxScan {

Interrupts::Interrupts(KX::Kestrix& engine) : m_engine(engine) {
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    m_thread = std::thread([this] { run(); });
}

Interrupts::~Interrupts() {
    m_stop.store(true);
    m_thread.join();
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

void Interrupts::run() {
    const timespec wait{0, 100 * 1000 * 1000};
    while (!m_stop.load()) {
        const int signal = sigtimedwait(&m_set, nullptr, &wait);
        if (signal > 0 && m_signal.load() == 0) m_signal.store(signal);
        if (m_signal.load() != 0) m_engine.cancel();
    }
}

}  // namespace KxScan
