/*
 * Passes the signal to the controller, or drops it when none exists.
 */
#include "framework/ControllerSingleInstance.h"

#include "framework/Controller.h"

namespace Application {

void ControllerSingleInstance::signal() {
    if (Controller::hasController()) Controller::getController()->onSecondaryInstance();
}

}  // namespace Application
