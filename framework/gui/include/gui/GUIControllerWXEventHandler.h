#pragma once
// The toolkit-side bridge of the GUI controller: receives the tick timer's
// events and the application's idle events and hands them to the controller.
#include <wx/event.h>
#include <wx/timer.h>

namespace Application {

class GUIController;

class GUIControllerWXEventHandler : public wxEvtHandler {
public:
    explicit GUIControllerWXEventHandler(GUIController& controller) : m_controller(controller) {}

    // The controller's tick; the event goes no further.
    void onTimerEvent(wxTimerEvent& event);
    // The controller's idle hook; other idle handlers still see the event.
    void onIdleEvent(wxIdleEvent& event);

private:
    GUIController& m_controller;
};

}  // namespace Application
