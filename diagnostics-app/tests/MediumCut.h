#pragma once
// A medium that fails under a file the test wrote on it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "testsupport/LoopDevice.h"
#include "testsupport/ShellCommand.h"

// A file on an ext2 volume of a loop device whose medium can be cut short
// under it: the file's bytes from a given offset on can then no longer be read
// (the system reports an input/output error). Needs root, mkfs.ext2 and filefrag.
class MediumCutUnderFile {
public:
    static bool available() {
        return LoopDevice::available() && ShellCommand::haveTool("mkfs.ext2") && ShellCommand::haveTool("filefrag");
    }
    // An ext2 volume of `bytes` in `folder`, mounted at folder() (check ok()).
    explicit MediumCutUnderFile(const std::string& folder, uint64_t bytes = 16u << 20)
        : m_backing(LoopDevice::blankImage(madeFolder(folder) + "/medium.img", bytes)), m_mount(folder + "/volume"),
          m_loop(m_backing) {
        std::filesystem::create_directories(m_mount);
        m_mounted = m_loop.ok() &&
                    ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.ext2 -q -F -b 4096 " + quote(m_loop.node()) +
                                      " && mount -o noatime " + quote(m_loop.node()) + " " + quote(m_mount))
                            .exitCode == 0;
    }
    ~MediumCutUnderFile() {
        if (m_mounted) ShellCommand::run("umount " + quote(m_mount) + " 2>/dev/null || umount -l " + quote(m_mount));
    }
    bool ok() const { return m_mounted; }
    const std::string& folder() const { return m_mount; }

    // Cuts the medium where the byte `offset` of `file` lies, and drops the
    // file's cached pages: reads from that byte on fail.
    bool cutAt(const std::string& file, uint64_t offset) {
        const ShellCommand::Result map = ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" filefrag -e " + quote(file));
        const uint64_t block = offset / 4096;
        std::smatch extent;
        const std::regex line("^ *[0-9]+: +([0-9]+)\\.\\. +([0-9]+): +([0-9]+)\\.\\.");
        uint64_t physical = 0;
        std::istringstream lines(map.output);
        for (std::string text; std::getline(lines, text);) {
            if (!std::regex_search(text, extent, line)) continue;
            const uint64_t first = std::stoull(extent[1]), last = std::stoull(extent[2]);
            if (block >= first && block <= last) physical = std::stoull(extent[3]) + block - first;
        }
        if (physical == 0) return false;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        ::fsync(fd);
        std::filesystem::resize_file(m_backing, physical * 4096);
        const bool cut = ShellCommand::run("losetup -c " + quote(m_loop.node())).exitCode == 0;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
        return cut;
    }

private:
    static std::string quote(const std::string& text) { return ShellCommand::quote(text); }
    static const std::string& madeFolder(const std::string& folder) {
        std::filesystem::create_directories(folder);
        return folder;
    }
    std::string m_backing;
    std::string m_mount;
    LoopDevice m_loop;
    bool m_mounted = false;
};
