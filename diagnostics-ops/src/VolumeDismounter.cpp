/*
 * Takes a volume off every place where it is mounted, as OperationThread needs before it opens a
 * device exclusively. dismount collects the mount points of the node and unmounts them one at a
 * time, either by a direct system call or through udisksctl.
 */
#include "diagnosticsops/VolumeDismounter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "devices/linux/SysfsDeviceSystem.h"
#include "framework/ErrorMap.h"
#include "framework/LogEntry.h"
#include "framework/ProcessRunner.h"
#include "platform/DirectDevice.h"

// Stops at the first failure, and mounts already removed stay removed. A node that is not mounted
// gives resOK.
ResultCode VolumeDismounter::dismount(const std::string& nodePath) {
    for (const std::string& point : findMountPoints(nodePath)) {
        const ResultCode result = unmount(nodePath, point);
        if (result != resOK) {
            KX_LOG(Log::llWarning) << "Unmount Volume " << nodePath << " at " << point << ": " << result;
            return result;
        }
    }
    return resOK;
}

std::vector<std::string> VolumeDismounter::findMountPoints(const std::string& nodePath) {
    std::error_code ec;
    const std::string node = std::filesystem::weakly_canonical(nodePath, ec).string();
    std::vector<std::string> points;
    Devices::Linux::SysfsDeviceSystem system;
    for (const Devices::Linux::MountEntry& entry : system.listMountPoints()) {
        // Both spellings are compared, since the caller may pass a symbolic link while the mount
        // table names its target.
        if (entry.volumeName == node || entry.volumeName == nodePath) points.push_back(entry.mountPoint);
    }
    // Inner mounts first, so that a mount stacked on another comes off first.
    std::sort(points.rbegin(), points.rend());
    return points;
}

ResultCode VolumeDismounter::unmount(const std::string& nodePath, const std::string& mountPoint) {
    if (Platform::mayUnmountDirectly()) {
        const Platform::WinError error = Platform::unmountFileSystem(mountPoint);
        return error == 0 ? resOK : Utils::mapOSError(error);
    }
    ProcessRunner runner;
    runner.setProgram("udisksctl");
    runner.addArgument("unmount");
    runner.addArgument("--no-user-interaction");
    runner.addArgument("-b");
    // The tool is given the node, so mountPoint plays no part in this branch.
    runner.addArgument(nodePath);
    if (!runner.start()) return Utils::mapOSError(runner.getExitCode());
    runner.waitForExit();
    std::string line;
    while (runner.readStderrLine(line)) KX_LOG(Log::llDebug) << "udisksctl: " << line;
    // Any non-zero exit is told as a sharing violation; the tool's own reason is only in the debug
    // log.
    return runner.getExitCode() == 0 ? resOK : resSharingViolation;
}
