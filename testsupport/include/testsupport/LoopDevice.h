#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "testsupport/ShellCommand.h"

// A loop device over an image file (optionally read-only), detached in the
// destructor. Needs root.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image, uint32_t sectorSize = 512, bool readOnly = false) {
        ShellCommand::Result r = ShellCommand::run(
            "losetup -f --show --sector-size " + std::to_string(sectorSize) + (readOnly ? " -r " : " ") +
            ShellCommand::quote(image) + " 2>/dev/null");
        if (r.exitCode == 0 && r.output.size() > 1) m_node = r.output.substr(0, r.output.find('\n'));
    }
    ~LoopDevice() {
        if (!m_node.empty()) ShellCommand::run("losetup -d " + ShellCommand::quote(m_node) + " 2>/dev/null");
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool ok() const { return !m_node.empty(); }
    const std::string& node() const { return m_node; }

    static bool available() { return ::geteuid() == 0 && ShellCommand::haveTool("losetup"); }

    // A new sparse file of `bytes` zero bytes at `path`, for a blank card; the path.
    static std::string blankImage(const std::string& path, uint64_t bytes) {
        std::ofstream(path, std::ios::binary).seekp(static_cast<std::streamoff>(bytes) - 1).put('\0');
        return path;
    }

private:
    std::string m_node;
};
