#pragma once
// Calls a function on the UI thread soon after a shutdown signal arrived
// (installShutdownSignals), also while a modal window runs: its own timer,
// because a program's tick may itself be showing a message box and then does
// not run again until the box is closed. Modal dialogs open then are ended
// (wxID_CANCEL) and the function is called once their loops have returned.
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
    bool m_pending = false;  // a request waits for modal dialogs to end
};

}  // namespace Application
