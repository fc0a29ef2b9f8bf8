#pragma once
// The image file behind kxscan, opened as an image device of the system's device
// manager (through kxscan's ImageManager, which adds the command line's faults to
// its readers and lists no drives).
#include <cstdint>
#include <memory>
#include <string>

#include "ImageManager.h"
#include "Options.h"
#include "devices/BlockReader.h"
#include "framework/ResultCode.h"

namespace KxScan {

class ImageSource {
public:
    ImageSource();
    ~ImageSource();

    // resOK, or why the image cannot be scanned: the message names the file and
    // gives the system's reason (missing, no permission, a folder, not a file or
    // block device, empty). Never blocks on a FIFO.
    ResultCode open(const Options& options, std::string& error);

    uint32_t getBlockSize() const { return m_blockSize; }
    uint64_t getBlockCount() const { return m_blockCount; }
    // Where the image's bytes end: inside its last block when its size is not
    // a multiple of the block size.
    uint64_t getByteCount() const { return m_byteCount; }
    // A reader of the image (with the command line's faults); the caller owns it.
    std::unique_ptr<Utils::BlockReader> createReader();
    // The manager the engine runs over; holds one image whose identifier is the
    // image path.
    ImageManager& getManager() { return *m_manager; }

private:
    std::unique_ptr<ImageManager> m_manager;
    Devices::VirtualDevice* m_device = nullptr;
    uint32_t m_blockSize = 0;
    uint64_t m_blockCount = 0;
    uint64_t m_byteCount = 0;
};

}  // namespace KxScan
