#pragma once
// A logout or the system's shutdown ends a desktop program with SIGTERM or
// SIGHUP. The handler only notes it; a watch timer of its own closes the main
// window as a forced close (running work is cancelled and waited for). Its own
// timer, because the controller's tick may itself be showing a message box
// and then does not run again until the box is closed.
#include <functional>

#include <wx/timer.h>

namespace KXUI {

void installShutdownSignals();
// True once after a signal arrived.
bool takeShutdownRequest();

// Calls `onRequest` on the UI thread soon after a signal arrived, also while
// a modal window runs. UI thread only.
class ShutdownWatch : public wxTimer {
public:
    explicit ShutdownWatch(std::function<void()> onRequest);
    ~ShutdownWatch() override;
    void Notify() override;

private:
    std::function<void()> m_onRequest;
};

}  // namespace KXUI
