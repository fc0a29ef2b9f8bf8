#pragma once
// Calls a function on the UI thread soon after a shutdown signal arrived
// (installShutdownSignals), also while a modal window runs: its own timer,
// because a program's tick may itself be showing a message box and then does
// not run again until the box is closed. Modal dialogs open then are ended
// (wxID_CANCEL), the innermost first and the one under it only once the inner
// one's ShowModal has returned; a dialog the toolkit runs in a loop of its own
// (the print dialog) is answered Cancel. The function is called once every
// modal loop has returned.
#include <functional>
#include <vector>

#include <wx/modalhook.h>
#include <wx/timer.h>

class wxDialog;

namespace Application {

class ShutdownWatch : public wxTimer {
public:
    // UI thread only; the watch runs while it lives.
    explicit ShutdownWatch(std::function<void()> onRequest);
    ~ShutdownWatch() override;
    void Notify() override;

private:
    // The dialogs whose ShowModal runs, innermost last.
    class ModalDialogs : public wxModalDialogHook {
    public:
        std::vector<wxDialog*> running;

    protected:
        int Enter(wxDialog* dialog) override;
        void Exit(wxDialog* dialog) override;
    };

    std::function<void()> m_onRequest;
    bool m_pending = false;  // a request waits for modal dialogs to end
    ModalDialogs m_modal;
};

}  // namespace Application
