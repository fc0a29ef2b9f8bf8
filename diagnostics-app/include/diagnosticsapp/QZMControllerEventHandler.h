#pragma once
// A window of the card program that hears the controller: the framework's
// notifications and tick, and a change of the device filters.
#include "gui/GUIControllerEventHandler.h"

class QZMControllerEventHandler : public Application::GUIControllerEventHandler {
public:
    // The device filters changed: the device list should be rebuilt.
    virtual void onDevicesChanged() = 0;
};
