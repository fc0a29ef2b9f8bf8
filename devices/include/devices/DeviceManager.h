#pragma once
// Owns every device object and keeps three lists: physical devices (disks and
// drives), logical devices (volumes) and virtual devices (image files).
//
// The physical and logical lists are rebuilt by refresh(), in ascending identifier
// order; pointers to their devices become invalid at the next refresh. The virtual
// list holds what callers add, in the order of adding, and survives every refresh;
// a virtual device stays valid until removeVirtualDevice of its path or the
// manager's destruction.
//
// No locks: one thread at a time. The lists change only in refresh,
// addVirtualDevice, removeVirtualDevice and the destructor (run on the UI thread);
// a worker may use devices and their readers while none of these runs.
#include <cstdint>
#include <memory>

#include "framework/ResultCode.h"

namespace Utils {
class BlockReader;
class BlockWriter;
}  // namespace Utils

namespace Devices {

class LogicalDevice;
class PhysicalDevice;
class VirtualDevice;

class DeviceManager {
public:
    // A manager over this machine's devices; the caller owns it. The lists stay
    // empty until the first refresh.
    static std::unique_ptr<DeviceManager> create();

    // Deletes the physical, logical and virtual devices, in that order. Readers
    // created by an image device must be released before.
    virtual ~DeviceManager() = default;

    // Both take effect at the next refresh. Floppies are off and optical drives
    // on by default.
    virtual void setIncludeFloppies(bool include) = 0;
    virtual void setIncludeOptical(bool include) = 0;
    // Rebuilds the physical and logical lists from the system; virtual devices
    // stay. Failures are logged; always resOK.
    virtual ResultCode refresh() = 0;

    // Lookups never fail: nullptr when the index is past the end or no identifier
    // matches. Identifiers compare byte for byte (case matters), unnormalised.
    virtual uint32_t getPhysicalDeviceCount() const = 0;
    virtual PhysicalDevice* findPhysicalDevice(const char* identifier) const = 0;
    virtual PhysicalDevice* getPhysicalDevice(uint32_t index) const = 0;
    virtual uint32_t getLogicalDeviceCount() const = 0;
    virtual LogicalDevice* findLogicalDevice(const char* identifier) const = 0;
    virtual LogicalDevice* getLogicalDevice(uint32_t index) const = 0;
    virtual uint32_t getVirtualDeviceCount() const = 0;
    virtual VirtualDevice* findVirtualDevice(const char* identifier) const = 0;
    virtual VirtualDevice* getVirtualDevice(uint32_t index) const = 0;

    // Appends an image-file device over the byte range [startOffset, endOffset) of
    // the file at `imagePath` (normalised first). An end equal to the start, or 0,
    // means "to the end of the file". resInvalidParameter when the normalised path
    // is already listed, the block size is 0, or the range ends before it starts;
    // nothing changes then. A file that cannot be opened still gives resOK and a
    // device that is not ready.
    virtual ResultCode addVirtualDevice(const char* imagePath, uint64_t startOffset,
                                        uint64_t endOffset, uint32_t blockSize) = 0;
    // Deletes the image device whose path equals the normalised `imagePath`;
    // resNotFound when there is none.
    virtual ResultCode removeVirtualDevice(const char* imagePath) = 0;

    // Delete the object; nullptr is ignored.
    virtual void releaseBlockReader(Utils::BlockReader* reader) = 0;
    virtual void releaseBlockWriter(Utils::BlockWriter* writer) = 0;
};

}  // namespace Devices
