/*
 * Passes scan events from an input queue to the output on its own thread, running identify on
 * completed recoveries on the way.
 */
#include "recovery-app/ScanEventRelay.h"

#include "recovery-app/ScanThreadEventFileRecoveryCompleted.h"

namespace KXApp {

ScanEventRelay::ScanEventRelay(Output& output) : m_output(output) { start(); }

ScanEventRelay::~ScanEventRelay() { finish(); }

void ScanEventRelay::hand(std::unique_ptr<ScanThreadEvent> event) { m_input.push(std::move(event)); }

void ScanEventRelay::finish() {
    if (m_finished) return;
    m_finished = true;
    // The null event stops run's loop once the events queued before it have gone out.
    m_input.push(nullptr);
    wait();
}

int32_t ScanEventRelay::run() {
    setName("ScanEventRelay");
    while (std::unique_ptr<ScanThreadEvent> event = m_input.pop(-1)) {
        if (event->getKind() == ScanThreadEvent::kindCompleted)
            static_cast<ScanThreadEventFileRecoveryCompleted&>(*event).identify();
        m_output.push(std::move(event));
    }
    return 0;
}

}  // namespace KXApp
