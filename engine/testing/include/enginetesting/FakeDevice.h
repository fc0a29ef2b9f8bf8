#pragma once
// The Devices::Device part shared by the fake devices, answering from a
// FakeDeviceSpec. Readers it creates count themselves in a counter shared with
// the manager, so a test can see that every reader was given back.
#include <atomic>
#include <memory>

#include "devices/BlockReader.h"
#include "devices/Device.h"
#include "enginetesting/FakeDeviceSpec.h"

namespace EngineTesting {

// Creates the reader a spec describes, wrapped so that it counts itself.
ResultCode createFakeReader(const FakeDeviceSpec& spec, std::shared_ptr<std::atomic<int>> live,
                            Utils::BlockReader*& reader);

template <class Interface>
class FakeDevice : public Interface {
public:
    FakeDevice(Devices::DeviceManager* manager, FakeDeviceSpec spec,
               std::shared_ptr<std::atomic<int>> liveReaders)
        : m_manager(manager), m_spec(std::move(spec)), m_live(std::move(liveReaders)) {}

    const FakeDeviceSpec& spec() const { return m_spec; }

    Devices::DeviceManager* getManager() const override { return m_manager; }
    const char* getIdentifier() const override { return m_spec.identifier.c_str(); }
    const char* getUniquePath() const override { return m_spec.uniquePath.c_str(); }
    const char* getPropertyIdentifier() const override { return m_spec.propertyIdentifier.c_str(); }
    bool hasReadAccess() const override { return m_spec.readAccess; }
    bool hasWriteAccess() const override { return m_spec.writeAccess; }
    bool isReadOnly() const override { return m_spec.readOnly; }
    bool isReady() const override { return m_spec.ready; }
    uint32_t getBlockSize() const override { return m_spec.blockSize; }
    uint64_t getBlockCount() const override { return m_spec.effectiveBlockCount(); }
    uint32_t getOptimalBlockCount() const override { return m_spec.optimalBlockCount; }
    void refresh() override {}
    ResultCode createBlockReader(Utils::BlockReader*& reader) override {
        reader = nullptr;
        return createFakeReader(m_spec, m_live, reader);
    }
    ResultCode createBlockWriter(Utils::BlockWriter*& writer) override {
        writer = nullptr;
        return resNotSupported;
    }
    bool isWritable() const override { return m_spec.writable; }
    bool containsPath(const char* path) const override {
        for (const auto& p : m_spec.containedPaths)
            if (path && p == path) return true;
        return false;
    }

protected:
    static const char* at(const std::vector<std::string>& list, uint32_t index) {
        return index < list.size() ? list[index].c_str() : nullptr;
    }

    Devices::DeviceManager* m_manager;
    FakeDeviceSpec m_spec;
    std::shared_ptr<std::atomic<int>> m_live;
};

}  // namespace EngineTesting
