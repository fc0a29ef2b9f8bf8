// The controller's listener set: it never changes while a notification runs;
// additions and removals made meanwhile wait in two pending sets until the
// outermost notification ends.
#include "framework/Controller.h"
#include "framework/ControllerEventHandler.h"

namespace Application {

void Controller::addEventHandler(ControllerEventHandler* handler) {
    if (!handler) return;
    if (m_nesting == 0) {
        m_handlers.insert(handler);
        return;
    }
    m_pendingRemovals.erase(handler);
    if (m_handlers.count(handler) == 0) m_pendingAdditions.insert(handler);
}

void Controller::removeEventHandler(ControllerEventHandler* handler) {
    if (m_nesting == 0) {
        m_handlers.erase(handler);
        return;
    }
    m_pendingAdditions.erase(handler);
    if (m_handlers.count(handler) != 0) m_pendingRemovals.insert(handler);
}

void Controller::beginNotification() { ++m_nesting; }

void Controller::endNotification() {
    if (m_nesting-- != 1) return;
    m_handlers.insert(m_pendingAdditions.begin(), m_pendingAdditions.end());
    m_pendingAdditions.clear();
    for (ControllerEventHandler* handler : m_pendingRemovals) m_handlers.erase(handler);
    m_pendingRemovals.clear();
}

void Controller::notifyEach(const std::function<void(ControllerEventHandler&)>& call) {
    // Ends the pass also when a listener throws (an OEM lookup that must
    // succeed), so later changes to the set are not held back for ever.
    struct Pass {
        Controller& controller;
        explicit Pass(Controller& c) : controller(c) { controller.beginNotification(); }
        ~Pass() { controller.endNotification(); }
    } pass(*this);
    for (ControllerEventHandler* handler : m_handlers) {
        if (handler && m_pendingRemovals.count(handler) == 0) call(*handler);
    }
}

void Controller::notifyHandlers(void (ControllerEventHandler::*operation)()) {
    notifyEach([operation](ControllerEventHandler& handler) { (handler.*operation)(); });
}

void Controller::notifyHandlersWithText(void (ControllerEventHandler::*operation)(const std::string&),
                                        const std::string& text) {
    const std::string copy = text;  // the caller's text may change during the pass
    notifyEach([operation, &copy](ControllerEventHandler& handler) { (handler.*operation)(copy); });
}

}  // namespace Application
