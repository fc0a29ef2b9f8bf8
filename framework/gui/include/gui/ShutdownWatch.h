#pragma once
// Calls a function on the UI thread soon after a shutdown signal arrived
// (installShutdownSignals), also while a modal window runs: its own timer,
// because a program's tick may itself be showing a message box and then does
// not run again until the box is closed.
#include <functional>

#include <wx/timer.h>

namespace Application {

class ShutdownWatch : public wxTimer {
public:
    // UI thread only; the watch runs while it lives.
    explicit ShutdownWatch(std::function<void()> onRequest);
    ~ShutdownWatch() override;
    void Notify() override;

private:
    std::function<void()> m_onRequest;
};

}  // namespace Application
