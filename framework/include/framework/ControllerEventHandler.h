#pragma once
// A listener of the application controller. It registers itself with the global
// controller when constructed and unregisters when destroyed; a listener made
// while no controller exists (or destroyed after the controller's shutdown has
// begun) leaves the controller alone.
//
// Notifications arrive on the main thread. Listeners created or destroyed while
// a notification runs take part from the next notification on.
#include <string>

namespace Application {

class ControllerEventHandler {
public:
    ControllerEventHandler();
    virtual ~ControllerEventHandler();
    ControllerEventHandler(const ControllerEventHandler&) = delete;
    ControllerEventHandler& operator=(const ControllerEventHandler&) = delete;

    // The OEM tree was (re)loaded: re-apply graphics.
    virtual void onOEMLoaded() = 0;
    // Translations were reloaded or another language selected: re-apply texts.
    virtual void onTranslationChanged() = 0;
    // The configuration tree was (re)loaded (also when there is none).
    virtual void onConfigurationLoaded() = 0;
    virtual void onText(const std::string& text) = 0;
    virtual void onCommand(const std::string& command);
    // Another instance of the program was started and signalled this one.
    virtual void onSecondaryInstance();
};

}  // namespace Application
