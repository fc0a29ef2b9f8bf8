/*
 * Hands timer and idle events from wxWidgets on to the controller.
 */
#include "gui/GUIControllerWXEventHandler.h"

#include "gui/GUIController.h"

namespace Application {

void GUIControllerWXEventHandler::onTimerEvent(wxTimerEvent&) {
    m_controller.onTimer();
}

void GUIControllerWXEventHandler::onIdleEvent(wxIdleEvent& event) {
    m_controller.onIdle();
    // Skipped so that other idle handlers, the toolkit's included, still run.
    event.Skip();
}

}  // namespace Application
