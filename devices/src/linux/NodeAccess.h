#pragma once
// Opening a device node the way physical and logical devices both do: probing
// what access the caller has, and handing out block readers and writers.
#include <cstdint>
#include <string>

#include "devices/linux/DeviceSystem.h"
#include "framework/ResultCode.h"

namespace Utils {
class BlockReader;
class BlockWriter;
}  // namespace Utils

namespace Devices::Linux {

// Sets `readAccess` when the node opens for reading and `writeAccess` when it
// may also be written (never for a `readOnly` medium). Nothing is opened for
// writing: closing such a node makes udev re-read its partitions. A node that
// opens for neither but is there is success without access; the Windows error
// when it cannot be opened at all (both flags clear).
Platform::WinError probeNodeAccess(DeviceSystem& system, const std::string& node, bool optical,
                                   bool readOnly, bool& readAccess, bool& writeAccess);

// On resOK a new reader (writer) over the node that the caller owns; otherwise
// the mapped error of the failed open and nothing handed out. The writer's open
// is exclusive, so a mounted or otherwise held node refuses it.
ResultCode openNodeReader(DeviceSystem& system, const std::string& node, bool optical,
                          uint32_t blockSize, uint64_t blockCount, uint32_t optimalBlockCount,
                          Utils::BlockReader*& reader);
ResultCode openNodeWriter(DeviceSystem& system, const std::string& node, bool optical,
                          uint32_t blockSize, uint64_t blockCount, uint32_t optimalBlockCount,
                          Utils::BlockWriter*& writer);

}  // namespace Devices::Linux
