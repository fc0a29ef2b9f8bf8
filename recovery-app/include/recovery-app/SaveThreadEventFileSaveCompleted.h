/*
 * Marks a save event with kindCompleted and hands both paths to the base, adding no state itself.
 */
#pragma once
#include <string>

#include "recovery-app/SaveThreadEvent.h"

namespace KXApp {

class SaveThreadEventFileSaveCompleted : public SaveThreadEvent {
public:
    SaveThreadEventFileSaveCompleted(std::string source, std::string destination)
        : SaveThreadEvent(kindCompleted, std::move(source), std::move(destination)) {}
};

}  // namespace KXApp
