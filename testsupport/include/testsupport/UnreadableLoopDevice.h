#pragma once
// A card image served with a byte range that cannot be read (UnreadableImage)
// and attached read-only to a loop device: a failing card as a card reader
// shows it, through the system's block layer and its page cache. node() is
// empty when either could not be made, and skipReason() tells why; tests
// then skip. With UnreadableImage::Fault::hang, reads of the range hang until
// release() instead. The loop device is detached before the mount goes.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/LoopDevice.h"
#include "testsupport/UnreadableImage.h"

class UnreadableLoopDevice {
public:
    UnreadableLoopDevice(const std::string& helper, const std::string& image, uint64_t first, uint64_t length,
                         UnreadableImage::Fault fault = UnreadableImage::Fault::fail)
        : m_served(helper, image, first, length, fault) {
        attach();
    }
    // Reads of the range fail with `error` after `waitMs` (with error 0 they
    // are served then: a slow card).
    UnreadableLoopDevice(const std::string& helper, const std::string& image, uint64_t first, uint64_t length,
                         int error, long waitMs)
        : m_served(helper, image, first, length, error, waitMs) {
        attach();
    }

    // Several byte ranges, each (first, length), failing alike (each failed
    // read answered after `hangMs`); the loop device with sectors of
    // `sectorSize` bytes, the card's (failing once per such sector).
    UnreadableLoopDevice(const std::string& helper, const std::string& image,
                         const std::vector<std::pair<uint64_t, uint64_t>>& ranges, UnreadableImage::Fault fault,
                         uint32_t sectorSize, long hangMs = 0)
        : m_served(helper, image, ranges, fault, hangMs, sectorSize) {
        attach(sectorSize);
    }

private:
    void attach(uint32_t sectorSize = 512) {
        if (!LoopDevice::available()) {
            m_skipReason = "loop devices need root and losetup";
        } else if (m_served.path().empty()) {
            m_skipReason = "no FUSE mount here";
        } else {
            m_loop = std::make_unique<LoopDevice>(m_served.path(), sectorSize, true);
            if (!m_loop->ok()) m_skipReason = "no free loop device";
        }
    }

public:
    ~UnreadableLoopDevice() {
        m_served.release();
        const std::string attached = node();
        m_loop.reset();
        if (attached.empty()) return;
        // A device still held (udev's probe after the attach) lets its file go
        // only when the holder closes it; until then the mount is busy.
        const std::string backing = "/sys/block/" + attached.substr(5) + "/loop/backing_file";
        for (int tries = 0; tries < 250 && ::access(backing.c_str(), F_OK) == 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    UnreadableLoopDevice(const UnreadableLoopDevice&) = delete;
    UnreadableLoopDevice& operator=(const UnreadableLoopDevice&) = delete;

    // "/dev/loopN", or empty.
    std::string node() const { return m_loop && m_loop->ok() ? m_loop->node() : std::string(); }
    const std::string& skipReason() const { return m_skipReason; }
    // The served file the device reads, itself a failing card read as a file.
    const std::string& servedPath() const { return m_served.path(); }
    // Hanging (or failing while released) reads are served from now on.
    void release() { m_served.release(); }
    // The read requests the server answered (several ranges only).
    std::vector<UnreadableImage::Request> requests() const { return m_served.requests(); }

private:
    UnreadableImage m_served;
    std::unique_ptr<LoopDevice> m_loop;
    std::string m_skipReason;
};
