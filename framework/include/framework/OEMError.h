#pragma once
// Thrown by OEM tree lookups that must succeed: a missing group or value, an
// index out of range, the parent of the root. Carries only its message.
#include <stdexcept>
#include <string>

namespace OEM {

class OEMError : public std::runtime_error {
public:
    explicit OEMError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace OEM
