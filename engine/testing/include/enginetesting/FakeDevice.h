#pragma once
// The Devices::Device part shared by the fake devices, answering from a
// FakeDeviceSetup. Readers it creates count themselves in a counter shared with
// the manager, so a test can see that every reader was given back.
#include <atomic>
#include <memory>

#include "devices/BlockReader.h"
#include "devices/Device.h"
#include "enginetesting/FakeDeviceSetup.h"

namespace EngineTesting {

// Creates the reader a setup describes, wrapped so that it counts itself.
ResultCode createFakeReader(const FakeDeviceSetup& setup, std::shared_ptr<std::atomic<int>> live,
                            Utils::BlockReader*& reader);

template <class Interface>
class FakeDevice : public Interface {
public:
    FakeDevice(Devices::DeviceManager* manager, FakeDeviceSetup setup,
               std::shared_ptr<std::atomic<int>> liveReaders)
        : m_manager(manager), m_setup(std::move(setup)), m_live(std::move(liveReaders)) {}

    const FakeDeviceSetup& setup() const { return m_setup; }

    Devices::DeviceManager* getManager() const override { return m_manager; }
    const char* getIdentifier() const override { return m_setup.identifier.c_str(); }
    const char* getUniquePath() const override { return m_setup.uniquePath.c_str(); }
    const char* getPropertyIdentifier() const override { return m_setup.propertyIdentifier.c_str(); }
    bool hasReadAccess() const override { return m_setup.readAccess; }
    bool hasWriteAccess() const override { return m_setup.writeAccess; }
    bool isReadOnly() const override { return m_setup.readOnly; }
    bool isReady() const override { return m_setup.ready; }
    uint32_t getBlockSize() const override { return m_setup.blockSize; }
    uint64_t getBlockCount() const override { return m_setup.effectiveBlockCount(); }
    uint32_t getOptimalBlockCount() const override { return m_setup.optimalBlockCount; }
    void refresh() override {}
    ResultCode createBlockReader(Utils::BlockReader*& reader) override {
        reader = nullptr;
        return createFakeReader(m_setup, m_live, reader);
    }
    ResultCode createBlockWriter(Utils::BlockWriter*& writer) override {
        writer = nullptr;
        return resNotSupported;
    }
    bool isWritable() const override { return m_setup.writable; }
    bool containsPath(const char* path) const override {
        for (const auto& p : m_setup.containedPaths)
            if (path && p == path) return true;
        return false;
    }

protected:
    static const char* at(const std::vector<std::string>& list, uint32_t index) {
        return index < list.size() ? list[index].c_str() : nullptr;
    }

    Devices::DeviceManager* m_manager;
    FakeDeviceSetup m_setup;
    std::shared_ptr<std::atomic<int>> m_live;
};

}  // namespace EngineTesting
