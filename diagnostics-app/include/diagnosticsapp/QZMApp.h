#pragma once
// The card program's application object: registers the image handlers, creates
// the controller and the main window, and deletes the controller after the
// event loop. A start-up that fails (a definition lacking a value the windows
// need) and an exception escaping an event handler end with the fatal message
// box and exit code 1, never an abort. The program reads no command line.
#include <memory>
#include <string>

#include <wx/app.h>

class QZMController;

class QZMApp : public wxApp {
public:
    QZMApp();
    ~QZMApp() override;

    bool OnInit() override;
    int OnExit() override;
    // The controller's key-sequence filter; the program registers no
    // sequence of its own, so every event goes on.
    int FilterEvent(wxEvent& event) override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

private:
    [[noreturn]] void fail(const std::string& reason);

    std::unique_ptr<QZMController> m_controller;
};
