#pragma once
// The controller's single-instance guard: a signal from a later instance
// reaches the global controller's onSecondaryInstance (nothing when no
// controller exists any more).
#include "framework/SingleInstance.h"

namespace Application {

class ControllerSingleInstance : public Utils::SingleInstance {
public:
    using Utils::SingleInstance::SingleInstance;
    void signal() override;
};

}  // namespace Application
