#pragma once
// A fresh ext2 volume over an image file on a loop device, mounted without
// access times on a folder for the object's lifetime. The mount is made in a
// mount namespace of the calling thread's own, which the programs it starts
// share: other programs on the machine never see the volume, so none of them
// writes to it while a test checks that it stays unchanged. Root only;
// ok() is false (with why()) when something was refused.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "testsupport/LoopDevice.h"
#include "testsupport/ShellCommand.h"

class PrivateVolume {
public:
    // `bytes` of volume in `image`, mounted on `folder` (made when missing).
    PrivateVolume(const std::string& image, const std::string& folder, uint64_t bytes) {
        if (!LoopDevice::available() || !ShellCommand::haveTool("mkfs.ext2")) {
            m_why = "a loop volume needs root, losetup and mkfs.ext2";
            return;
        }
        LoopDevice::blankImage(image, bytes);
        // 4 KiB blocks: a small file's data lies in one run of blocks.
        if (ShellCommand::run("mkfs.ext2 -q -F -b 4096 " + ShellCommand::quote(image)).exitCode != 0) {
            m_why = "mkfs.ext2 failed";
            return;
        }
        m_loop = std::make_unique<LoopDevice>(image);
        if (!m_loop->ok()) {
            m_why = "losetup failed";
            return;
        }
        // Mounts made from here on stay in this thread's namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_why = std::string("no mount namespace of our own: ") + std::strerror(errno);
            return;
        }
        std::filesystem::create_directories(folder);
        m_path = std::filesystem::canonical(folder).string();
        if (::mount(m_loop->node().c_str(), m_path.c_str(), "ext2", MS_NOATIME, nullptr) != 0) {
            m_why = std::string("mount failed: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~PrivateVolume() {
        if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    }
    PrivateVolume(const PrivateVolume&) = delete;
    PrivateVolume& operator=(const PrivateVolume&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    // The loop node ("/dev/loopN") and the mount point (resolved).
    std::string node() const { return m_loop ? m_loop->node() : std::string(); }
    const std::string& path() const { return m_path; }
    // The volume's identifier in the recovery program's device list.
    std::string volumeName() const { return "LD:/devices/virtual/block/" + node().substr(5); }

private:
    std::unique_ptr<LoopDevice> m_loop;
    std::string m_path;
    std::string m_why;
    bool m_mounted = false;
};
