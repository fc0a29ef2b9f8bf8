#pragma once
// Carries the scan thread's events to the UI thread's ring on a thread of its
// own, in the order they were handed over, and identifies every completed
// find on the way (FileInf::identifyStream reads the whole work file back).
// The engine's threads thus never wait for a find to be read again; they wait
// only while the relay's own queue is full.
//
// Threads: hand() and finish() on the one producing thread; the relay pushes
// into the output ring, which blocks it while the ring is full.
#include <cstdint>
#include <memory>

#include "framework/Thread.h"
#include "recovery-app/EventRingQueue.h"
#include "recovery-app/ScanThreadEvent.h"

namespace KXApp {

class ScanEventRelay : public Threads::Thread {
public:
    // Room for the events of several ticks of a fast scan (two a find), so the
    // engine does not wait for the UI thread; bounded, because completed
    // events hold their work files open (as do those waiting in the relay).
    static constexpr uint32_t outputCapacity = 512;
    static constexpr uint32_t inputCapacity = 64;
    using Output = EventRingQueue<ScanThreadEvent, outputCapacity>;

    // Starts the relay at once. The output must outlive it.
    explicit ScanEventRelay(Output& output);
    // finish(), when it was not called.
    ~ScanEventRelay() override;
    ScanEventRelay(const ScanEventRelay&) = delete;
    ScanEventRelay& operator=(const ScanEventRelay&) = delete;

    // Queues a non-null event; waits while the relay's queue is full.
    void hand(std::unique_ptr<ScanThreadEvent> event);
    // Returns once every event handed over is in the output; the relay then ends.
    void finish();

protected:
    int32_t run() override;

private:
    // Events handed over, not yet identified and passed on; a null event ends the run.
    EventRingQueue<ScanThreadEvent, inputCapacity> m_input;
    Output& m_output;
    bool m_finished = false;
};

}  // namespace KXApp
