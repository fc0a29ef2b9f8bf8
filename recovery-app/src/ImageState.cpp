/*
 * Gives an image state its name, also for output streams; a value without a name comes back as its
 * decimal number.
 */
#include "recovery-app/ImageState.h"

#include <ostream>

std::string ImageState::getName(int32_t value) {
    switch (value) {
        case Idle: return "Idle";
        case Generating: return "Generating";
        case Unsupported: return "Unsupported";
        case Failed: return "Failed";
        case Loaded: return "Loaded";
    }
    return std::to_string(value);
}

std::ostream& operator<<(std::ostream& out, ImageState state) { return out << state.getName(); }
