#pragma once
// A fake image-file device for FakeDeviceManager: identifier and image path are
// the path it was added with.
#include "devices/VirtualDevice.h"
#include "enginetesting/FakeDevice.h"

namespace EngineTesting {

class FakeVirtualDevice : public FakeDevice<Devices::VirtualDevice> {
public:
    FakeVirtualDevice(Devices::DeviceManager* manager, FakeDeviceSetup setup,
                      std::shared_ptr<std::atomic<int>> liveReaders, uint64_t startOffset,
                      uint64_t endOffset)
        : FakeDevice(manager, std::move(setup), std::move(liveReaders)),
          m_start(startOffset), m_end(endOffset) {}

    Devices::EDeviceClass getDeviceClass() const override { return Devices::dcVirtual; }
    const char* getImagePath() const override { return m_setup.identifier.c_str(); }
    uint64_t getStartOffset() const override { return m_start; }
    uint64_t getEndOffset() const override { return m_end; }

private:
    uint64_t m_start;
    uint64_t m_end;
};

}  // namespace EngineTesting
