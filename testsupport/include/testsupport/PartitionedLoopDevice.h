/*
 * Writes the table into the image, attaches the image to a free loop node, then waits until each
 * partition has both its sysfs entry and its device node. The constructor does all the work and
 * returns early on failure, so ok() must be checked before the partitions are used.
 */
#pragma once
// A loop device over an image that gets a DOS partition table (an sfdisk
// script), with its partitions scanned: where the kernel's own scan made none,
// partx adds them, and a partition node nothing makes is made here (and
// removed again). Detaching the device removes its partitions. Needs root,
// losetup, sfdisk and partx.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/LoopDevice.h"
#include "testsupport/ShellCommand.h"

class PartitionedLoopDevice {
public:
    PartitionedLoopDevice(const std::string& image, const std::string& table, int partitions) {
        using ShellCommand::quote;
        using ShellCommand::run;
        const std::string sbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
        if (run("printf '%s' " + quote(table) + " | " + sbin + "sfdisk -q " + quote(image) + " >/dev/null 2>&1")
                .exitCode != 0) {
            return;
        }
        const LoopNodeLock lock;
        ShellCommand::Result r = run("losetup -f --show -P " + quote(image) + " 2>/dev/null");
        // A successful run prints the node and a newline, as "/dev/loop7\n"; from that come
        // partition(1) "/dev/loop7p1" and the sysfs entry "/sys/block/loop7/loop7p1".
        if (r.exitCode != 0 || r.output.size() < 2) return;
        m_node = r.output.substr(0, r.output.find('\n'));
        const std::string name = std::filesystem::path(m_node).filename().string();
        const std::string sysfs = "/sys/block/" + name + "/" + name + "p";
        // The highest partition stands for the whole scan: if it is not in sysfs within 200 ms,
        // partx is asked to add them.
        if (!waitFor(sysfs + std::to_string(partitions), 200)) {
            run(sbin + "partx -a " + quote(m_node) + " >/dev/null 2>&1");
        }
        for (int i = 1; i <= partitions; ++i) {
            const std::string node = partition(i);
            if (!waitFor(sysfs + std::to_string(i))) return;
            // The sysfs entry shows that the kernel knows the partition, but its /dev node may
            // still be absent. After a second's wait it is made by hand, with the major and minor
            // numbers read from sysfs.
            if (waitFor(node)) continue;
            unsigned major = 0, minor = 0;
            FILE* dev = std::fopen((sysfs + std::to_string(i) + "/dev").c_str(), "r");
            const bool read = dev && std::fscanf(dev, "%u:%u", &major, &minor) == 2;
            if (dev) std::fclose(dev);
            if (!read || ::mknod(node.c_str(), S_IFBLK | 0600, makedev(major, minor)) != 0) return;
            m_madeNodes.push_back(node);
        }
        // Reached only when every partition has its node. After an earlier return m_node may
        // already be set, so the destructor still detaches the device.
        m_ok = true;
    }
    ~PartitionedLoopDevice() {
        if (!m_node.empty()) ShellCommand::run("losetup -d " + ShellCommand::quote(m_node) + " 2>/dev/null");
        // Only nodes made by mknod here are unlinked; the others were not created by this object.
        for (const std::string& node : m_madeNodes) ::unlink(node.c_str());
    }
    PartitionedLoopDevice(const PartitionedLoopDevice&) = delete;
    PartitionedLoopDevice& operator=(const PartitionedLoopDevice&) = delete;

    bool ok() const { return m_ok; }
    const std::string& node() const { return m_node; }
    std::string partition(int index) const { return m_node + "p" + std::to_string(index); }

    static bool available() {
        return LoopDevice::available() && ShellCommand::haveTool("sfdisk") && ShellCommand::haveTool("partx");
    }

private:
    // Looks every 20 ms, so the default allows 50 looks. There is none after the last sleep, and a
    // limit of 0 returns false without looking.
    static bool waitFor(const std::string& path, int milliseconds = 1000) {
        for (int waited = 0; waited < milliseconds; waited += 20) {
            std::error_code ec;
            if (std::filesystem::exists(path, ec)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string m_node;
    std::vector<std::string> m_madeNodes;
    bool m_ok = false;
};
