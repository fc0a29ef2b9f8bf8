#pragma once
// A storage device of the device model: a disk or drive (PhysicalDevice), a volume
// (LogicalDevice) or an image file opened as a device (VirtualDevice).
//
// Device objects are created and deleted only by their DeviceManager. Texts are
// UTF-8, owned by the device and valid while it lives. Physical and logical devices
// live until the manager's next refresh; keep identifiers, not device pointers,
// across a refresh. Devices hold no lock: one thread at a time (see DeviceManager).
#include <cstdint>

#include "devices/DeviceTypes.h"
#include "framework/ResultCode.h"

namespace Utils {
class BlockReader;
class BlockWriter;
}  // namespace Utils

namespace Devices {

class DeviceManager;

class Device {
public:
    virtual ~Device() = default;

    virtual DeviceManager* getManager() const = 0;
    virtual EDeviceClass getDeviceClass() const = 0;
    // "PD:" or "LD:" + instance id for physical and logical devices, the
    // normalised image path for a virtual device. Unique within its list.
    virtual const char* getIdentifier() const = 0;
    // The path that opens the device.
    virtual const char* getUniquePath() const = 0;
    virtual const char* getPropertyIdentifier() const = 0;
    virtual bool hasReadAccess() const = 0;
    virtual bool hasWriteAccess() const = 0;
    virtual bool isReadOnly() const = 0;
    // A medium is there and its geometry was read.
    virtual bool isReady() const = 0;
    // False when a read of the medium was still waiting at the end of its time
    // limit at the last refresh (a card that stopped answering): nothing more
    // is known of what it holds.
    virtual bool isAnswering() const { return true; }
    virtual uint32_t getBlockSize() const = 0;
    virtual uint64_t getBlockCount() const = 0;
    virtual uint32_t getOptimalBlockCount() const = 0;
    // Re-reads the device's state.
    virtual void refresh() = 0;
    // On resOK `reader` / `writer` is a new object the caller owns (delete it, or
    // hand it to DeviceManager::releaseBlockReader / releaseBlockWriter). On any
    // other result nothing is handed out.
    virtual ResultCode createBlockReader(Utils::BlockReader*& reader) = 0;
    virtual ResultCode createBlockWriter(Utils::BlockWriter*& writer) = 0;
    // Whether createBlockWriter is offered at all.
    virtual bool isWritable() const = 0;
    // The file at the UTF-8 `path` lies on this device.
    virtual bool containsPath(const char* path) const = 0;
};

}  // namespace Devices
