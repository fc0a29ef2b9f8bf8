#pragma once
// A device system that answers from tables the test fills, and records which
// interface classes a refresh asked for. Device nodes are plain files the test
// names; geometry comes from the records (SizeSectors, LogicalBlockSize).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devices/linux/DeviceSystem.h"
#include "devop/DeviceOperationManager.h"
#include "platform/LastError.h"

namespace DevicesTest {

class FakeDeviceSystem : public Devices::Linux::DeviceSystem {
public:
    struct State {
        std::vector<Devices::Linux::MountEntry> mountPoints;
        std::map<Devices::Linux::EInterfaceClass, std::vector<Devices::Linux::DeviceInfo>> devices;
        std::vector<Devices::Linux::EInterfaceClass> enumerated;
        int mountListings = 0;
        // Per node: the file system found there, and the space per mount point.
        std::map<std::string, Devices::Linux::FileSystemProbe> fileSystems;
        std::map<std::string, Devices::Linux::SpaceInfo> space;
        // Per path: the instance ids of the devices holding it.
        std::map<std::string, std::set<std::string>> holders;
        // Nodes whose every open fails with this error, and those whose open for writing does.
        std::map<std::string, Platform::WinError> openErrors;
        std::map<std::string, Platform::WinError> writeErrors;
        // Command channels are made over this transport factory; none without it.
        std::function<std::unique_ptr<DevOp::CommandTransport>()> commandTransport;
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

    // Nodes open as plain files when they exist; any other node opens on /dev/null.
    Platform::WinError openNode(const std::string& node, Devices::Linux::ENodeAccess access, bool,
                                Platform::FileDescriptor& fd) override {
        const auto error = m_state.openErrors.find(node);
        if (error != m_state.openErrors.end()) {
            Platform::setLastError(error->second);
            return error->second;
        }
        const auto writeError = m_state.writeErrors.find(node);
        if (access == Devices::Linux::ENodeAccess::Write && writeError != m_state.writeErrors.end()) {
            Platform::setLastError(writeError->second);
            return writeError->second;
        }
        const int flags = access == Devices::Linux::ENodeAccess::Write ? O_RDWR : O_RDONLY;
        fd = ::open(node.c_str(), flags | O_CLOEXEC);
        if (fd < 0) fd = ::open("/dev/null", flags | O_CLOEXEC);
        return fd < 0 ? Platform::setLastErrorFromErrno(errno) : Platform::Error::Success;
    }
    bool mayWriteNode(const std::string&) override { return true; }
    Platform::WinError readGeometry(const Devices::Linux::DeviceInfo& info, bool, uint32_t& blockSize,
                                    uint64_t& blockCount) override {
        blockSize = info.LogicalBlockSize ? info.LogicalBlockSize : 512;
        blockCount = info.SizeSectors * 512 / blockSize;
        return blockCount == 0 ? Platform::Error::NotReady : Platform::Error::Success;
    }
    bool probeFileSystem(const std::string& node, Devices::Linux::FileSystemProbe& probe) override {
        const auto it = m_state.fileSystems.find(node);
        probe = it == m_state.fileSystems.end() ? Devices::Linux::FileSystemProbe() : it->second;
        return true;
    }
    bool readSpace(const std::string& mountPoint, Devices::Linux::SpaceInfo& space) override {
        const auto it = m_state.space.find(mountPoint);
        if (it == m_state.space.end()) return false;
        space = it->second;
        return true;
    }
    std::string volumeName(const std::string& node) override { return node; }
    std::set<std::string> devicesHoldingPath(const std::string& path) override {
        const auto it = m_state.holders.find(path);
        return it == m_state.holders.end() ? std::set<std::string>() : it->second;
    }
    std::unique_ptr<DevOp::DeviceOperationManager> openCommandChannel(const std::string& node) override {
        if (!m_state.commandTransport) return nullptr;
        return std::make_unique<DevOp::DeviceOperationManager>(node, m_state.commandTransport());
    }

private:
    State& m_state;
};

}  // namespace DevicesTest
