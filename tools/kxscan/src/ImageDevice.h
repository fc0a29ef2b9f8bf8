#pragma once
// An image device of the system's device manager as kxscan hands it to the
// engine: everything is the real device's, except that readers get the command
// line's faults (when any) and the manager is kxscan's.
#include <cstdint>
#include <utility>

#include "FaultyReader.h"
#include "devices/VirtualDevice.h"

namespace KxScan {

class ImageDevice : public Devices::VirtualDevice {
public:
    // `real` must outlive this object.
    ImageDevice(Devices::DeviceManager* manager, Devices::VirtualDevice& real, ReadFaults faults)
        : m_manager(manager), m_real(real), m_faults(std::move(faults)) {}

    Devices::DeviceManager* getManager() const override { return m_manager; }
    Devices::EDeviceClass getDeviceClass() const override { return m_real.getDeviceClass(); }
    const char* getIdentifier() const override { return m_real.getIdentifier(); }
    const char* getUniquePath() const override { return m_real.getUniquePath(); }
    const char* getPropertyIdentifier() const override { return m_real.getPropertyIdentifier(); }
    bool hasReadAccess() const override { return m_real.hasReadAccess(); }
    bool hasWriteAccess() const override { return m_real.hasWriteAccess(); }
    bool isReadOnly() const override { return m_real.isReadOnly(); }
    bool isReady() const override { return m_real.isReady(); }
    uint32_t getBlockSize() const override { return m_real.getBlockSize(); }
    uint64_t getBlockCount() const override { return m_real.getBlockCount(); }
    uint32_t getOptimalBlockCount() const override { return m_real.getOptimalBlockCount(); }
    void refresh() override { m_real.refresh(); }
    ResultCode createBlockReader(Utils::BlockReader*& reader) override;
    ResultCode createBlockWriter(Utils::BlockWriter*& writer) override { return m_real.createBlockWriter(writer); }
    bool isWritable() const override { return m_real.isWritable(); }
    bool containsPath(const char* path) const override { return m_real.containsPath(path); }
    const char* getImagePath() const override { return m_real.getImagePath(); }
    uint64_t getStartOffset() const override { return m_real.getStartOffset(); }
    uint64_t getEndOffset() const override { return m_real.getEndOffset(); }

private:
    Devices::DeviceManager* m_manager;
    Devices::VirtualDevice& m_real;
    const ReadFaults m_faults;
};

}  // namespace KxScan
