#pragma once
// A listener of a windowed program: a controller listener that also hears the
// GUI controller's timer tick. Registration works as for every listener.
#include "framework/ControllerEventHandler.h"

namespace Application {

class GUIControllerEventHandler : public ControllerEventHandler {
public:
    // Every tick of the GUI controller's timer, on the main thread.
    virtual void onTimer() = 0;
};

}  // namespace Application
