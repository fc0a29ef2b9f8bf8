#pragma once
// Keeps the controller's tick from running inside itself. A modal question
// asked from the tick (the save questions are) runs a nested event loop whose
// timer events would start the tick again and hand out the next events while
// the first one is still being handled. UI thread only.
namespace KXUI {

class TickGuard {
public:
    // True when no tick runs; the caller then runs its tick and calls leave().
    bool enter() {
        if (m_running) {
            ++m_skipped;
            return false;
        }
        m_running = true;
        return true;
    }
    void leave() { m_running = false; }
    bool isRunning() const { return m_running; }
    // Ticks refused because one was running.
    unsigned skipped() const { return m_skipped; }

    // Runs `tick` unless one runs already; true when it ran.
    template <typename Tick>
    bool run(Tick&& tick) {
        if (!enter()) return false;
        struct Leave {
            TickGuard& guard;
            ~Leave() { guard.leave(); }
        } leaveOnExit{*this};
        tick();
        return true;
    }

private:
    bool m_running = false;
    unsigned m_skipped = 0;
};

}  // namespace KXUI
