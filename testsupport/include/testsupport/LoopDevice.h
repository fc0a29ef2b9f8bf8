#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "testsupport/ShellCommand.h"

// Held while a test takes a free loop node, and by a test that frees a node
// to attach another image at it: tests running side by side never take the
// node another test is about to reattach.
class LoopNodeLock {
public:
    LoopNodeLock() : m_fd(::open("/tmp/kx-tests-loop-nodes.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~LoopNodeLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    LoopNodeLock(const LoopNodeLock&) = delete;
    LoopNodeLock& operator=(const LoopNodeLock&) = delete;

private:
    int m_fd;
};

// A loop device over an image file (optionally read-only), detached in the
// destructor. Needs root.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image, uint32_t sectorSize = 512, bool readOnly = false) {
        LoopNodeLock lock;
        ShellCommand::Result r = ShellCommand::run(
            "losetup -f --show --sector-size " + std::to_string(sectorSize) + (readOnly ? " -r " : " ") +
            ShellCommand::quote(image) + " 2>/dev/null");
        if (r.exitCode == 0 && r.output.size() > 1) m_node = r.output.substr(0, r.output.find('\n'));
    }
    // Over `image` at the given node ("/dev/loopN"), which must be free (hold
    // a LoopNodeLock from freeing it until here).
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

    // A node nothing is attached at, to attach at later by name (hold a
    // LoopNodeLock meanwhile). Taken far above the lowest free node, which
    // every `losetup -f` outside the tests takes next; made on attaching.
    static std::string spareNode() {
        for (int n = 200 + ::getpid() % 200; n < 1000; ++n) {
            const std::string name = "loop" + std::to_string(n);
            if (::access(("/sys/block/" + name + "/loop/backing_file").c_str(), F_OK) != 0) return "/dev/" + name;
        }
        return {};
    }

    // A new sparse file of `bytes` zero bytes at `path`, for a blank card; the path.
    static std::string blankImage(const std::string& path, uint64_t bytes) {
        std::ofstream(path, std::ios::binary).seekp(static_cast<std::streamoff>(bytes) - 1).put('\0');
        return path;
    }

private:
    std::string m_node;
};
