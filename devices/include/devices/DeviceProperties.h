#pragma once
// Every property of a device as named texts, for translated texts and reports.
#include "devices/Device.h"

namespace Translation {
class Variables;
}

namespace Devices {

// Writes the common properties of `device`, then those of its class (disk,
// volume; an image file has only the common ones). Numbers are decimal, flags
// "true"/"false", enumerations their names ("" for a value without a name),
// hardware texts trimmed. A name the set already holds keeps its value. A disk
// lists only the volumes its manager still finds ("LogicalDevice" + index keeps
// the gaps of those it does not).
void dumpDeviceProperties(const Device& device, Translation::Variables& variables);

}  // namespace Devices
