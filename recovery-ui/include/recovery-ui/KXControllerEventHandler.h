#pragma once
// Listener of the recovery program's controller: the framework's notifications
// plus page changes and the idle event. Register with addEventHandler.
#include <cstdint>

#include "gui/GUIControllerEventHandler.h"

namespace KXUI {

class KXControllerEventHandler : public Application::GUIControllerEventHandler {
public:
    void onTimer() override {}
    virtual void onPageChanging(int32_t /*oldKind*/, int32_t /*newKind*/) {}
    virtual void onPageChanged(int32_t /*newKind*/, int32_t /*oldKind*/) {}
    virtual void onIdle() {}
};

}  // namespace KXUI
