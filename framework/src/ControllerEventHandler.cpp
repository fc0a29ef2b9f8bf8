/*
 * Ties a handler to the controller for its lifetime: construction adds it to the listeners,
 * destruction removes it, and both do nothing without a controller.
 */
#include "framework/ControllerEventHandler.h"

#include "framework/Controller.h"

namespace Application {

ControllerEventHandler::ControllerEventHandler() {
    if (Controller::hasController()) Controller::getController()->addEventHandler(this);
}

ControllerEventHandler::~ControllerEventHandler() {
    if (Controller::hasController()) Controller::getController()->removeEventHandler(this);
}

void ControllerEventHandler::onCommand(const std::string&) {}

void ControllerEventHandler::onSecondaryInstance() {}

}  // namespace Application
