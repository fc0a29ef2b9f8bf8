/*
 * Gives a recovery state its text, also for streams; a value without a name is shown as its
 * number.
 */
#include "recovery-app/RecoveryState.h"

#include <ostream>

std::string RecoveryState::getName(int32_t value) {
    switch (value) {
        case Recovering: return "Recovering";
        case Recovered: return "Recovered";
        case Canceled: return "Canceled";
    }
    return std::to_string(value);
}

std::ostream& operator<<(std::ostream& out, RecoveryState state) { return out << state.getName(); }
