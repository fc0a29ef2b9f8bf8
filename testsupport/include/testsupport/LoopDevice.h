#pragma once

#include <unistd.h>

#include <cstdint>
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
    // Over `image` at the given node ("/dev/loopN"), which must be free.
    LoopDevice(const std::string& image, const std::string& node) {
        if (ShellCommand::run("losetup " + ShellCommand::quote(node) + " " + ShellCommand::quote(image) + " 2>/dev/null")
                .exitCode == 0)
            m_node = node;
    }
    ~LoopDevice() { detach(); }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool ok() const { return !m_node.empty(); }
    const std::string& node() const { return m_node; }

    // Detached before the end, as a card pulled out; node() is then empty.
    bool detach() {
        if (m_node.empty()) return false;
        const bool done = ShellCommand::run("losetup -d " + ShellCommand::quote(m_node) + " 2>/dev/null").exitCode == 0;
        m_node.clear();
        return done;
    }

    static bool available() { return ::geteuid() == 0 && ShellCommand::haveTool("losetup"); }

private:
    std::string m_node;
};
