#pragma once
// The image file behind kxscan: opened through the system's device manager as an
// image device, and offered to the engine through a fake device manager whose
// readers add the faults asked for on the command line.
#include <cstdint>
#include <memory>
#include <string>

#include "Options.h"
#include "devices/BlockReader.h"
#include "framework/ResultCode.h"

namespace Devices {
class DeviceManager;
class VirtualDevice;
}  // namespace Devices
namespace EngineTesting {
class FakeDeviceManager;
}

namespace KxScan {

class ImageSource {
public:
    ImageSource();
    ~ImageSource();

    // resOK, or why the image cannot be read (the message says which file).
    ResultCode open(const Options& options, std::string& error);

    uint32_t getBlockSize() const { return m_blockSize; }
    uint64_t getBlockCount() const { return m_blockCount; }
    // A plain reader of the image (no faults); the caller owns it.
    std::unique_ptr<Utils::BlockReader> createReader();
    // The manager the engine runs over; holds one image whose identifier is the
    // image path.
    EngineTesting::FakeDeviceManager& getManager() { return *m_fake; }

private:
    std::unique_ptr<Devices::DeviceManager> m_system;
    Devices::VirtualDevice* m_device = nullptr;
    std::unique_ptr<EngineTesting::FakeDeviceManager> m_fake;
    uint32_t m_blockSize = 0;
    uint64_t m_blockCount = 0;
};

}  // namespace KxScan
