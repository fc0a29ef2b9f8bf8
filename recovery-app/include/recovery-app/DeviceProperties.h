#pragma once
// A scan source's properties as translation variables, and the key that orders
// the device list. UI thread only: sources and the engine's lists must not change
// meanwhile.
#include <string>

namespace KX {
class Kestrix;
class Source;
}  // namespace KX

namespace Translation {
class Variables;
}

namespace KXApp {

// Writes the common properties of `source` (null counts as an empty source), then
// those of its kind. A volume also gets the properties of the disk it lies on
// (its first one), a disk those of its first volume, both looked up in `engine`;
// a linked device the engine does not list is logged and left out. Names the set
// already holds keep their values.
void exportDeviceProperties(Translation::Variables& variables, const KX::Source* source,
                            const KX::Kestrix& engine);

// Byte-wise ordered: disks ("0_"), then volumes ("1_"), then image files ("2_");
// within those by type (removable, floppy, optical, fixed, other), then by model
// and serial (disks), smallest mount point or "ZZZ" (volumes), or path (images).
std::string makeDeviceSortKey(const KX::Source& source);

}  // namespace KXApp
