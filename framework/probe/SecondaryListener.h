#pragma once
// A controller listener that counts the signals of later instances.
#include "framework/ControllerEventHandler.h"

class SecondaryListener : public Application::ControllerEventHandler {
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override {}
    void onConfigurationLoaded() override {}
    void onText(const std::string&) override {}
    void onSecondaryInstance() override { ++signals; }
    int signals = 0;
};
