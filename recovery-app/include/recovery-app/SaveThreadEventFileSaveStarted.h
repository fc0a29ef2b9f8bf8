/*
 * Marks a save event with kindStarted; the paths come by value, so a caller's strings survive
 * unless moved in.
 */
#pragma once
#include <string>

#include "recovery-app/SaveThreadEvent.h"

namespace KXApp {

class SaveThreadEventFileSaveStarted : public SaveThreadEvent {
public:
    SaveThreadEventFileSaveStarted(std::string source, std::string destination)
        : SaveThreadEvent(kindStarted, std::move(source), std::move(destination)) {}
};

}  // namespace KXApp
