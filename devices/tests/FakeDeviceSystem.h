#pragma once
// A device system that answers from tables the test fills, and records which
// interface classes a refresh asked for.
#include <map>
#include <string>
#include <vector>

#include "devices/linux/DeviceSystem.h"

namespace DevicesTest {

class FakeDeviceSystem : public Devices::Linux::DeviceSystem {
public:
    struct State {
        std::vector<Devices::Linux::MountEntry> mountPoints;
        std::map<Devices::Linux::EInterfaceClass, std::vector<Devices::Linux::DeviceInfo>> devices;
        std::vector<Devices::Linux::EInterfaceClass> enumerated;
        int mountListings = 0;
    };

    // `state` outlives the fake; the test keeps it to change answers and read records.
    explicit FakeDeviceSystem(State& state) : m_state(state) {}

    std::string describeSystem() override { return "FakeOS 1.0 test"; }
    std::vector<Devices::Linux::MountEntry> listMountPoints() override {
        ++m_state.mountListings;
        return m_state.mountPoints;
    }
    std::vector<Devices::Linux::DeviceInfo> enumerateClass(Devices::Linux::EInterfaceClass c) override {
        m_state.enumerated.push_back(c);
        const auto it = m_state.devices.find(c);
        return it == m_state.devices.end() ? std::vector<Devices::Linux::DeviceInfo>() : it->second;
    }

private:
    State& m_state;
};

}  // namespace DevicesTest
