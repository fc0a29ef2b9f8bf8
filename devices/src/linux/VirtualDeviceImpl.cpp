#include "devices/linux/VirtualDeviceImpl.h"

#include <sys/stat.h>

#include <utility>

#include "devices/RandomAccessStreamBlockReader.h"
#include "devices/linux/DeviceManagerImpl.h"
#include "framework/CaseMap.h"
#include "framework/FileSystem.h"
#include "platform/BlockIO.h"
#include "platform/PosixFile.h"
#include "platform/UncachedReader.h"

namespace Devices::Linux {

namespace {

// A stream reader that holds a share of the image file, so a reader kept past
// the device's removal never reads through a closed, deleted file object.
class ImageBlockReader : public Utils::RandomAccessStreamBlockReader {
public:
    ImageBlockReader(std::shared_ptr<Files::File> file, uint32_t optimalBlockCount,
                     uint32_t blockSize, uint64_t startOffset, uint64_t endOffset)
        : RandomAccessStreamBlockReader(*file, optimalBlockCount, blockSize, startOffset, endOffset),
          m_file(std::move(file)), m_sizeAtStart(m_file->getSize()), m_uncached(m_file->getDescriptor()),
          m_start(startOffset) {
        struct stat info {};
        m_blockDevice = ::fstat(m_file->getDescriptor(), &info) == 0 && S_ISBLK(info.st_mode);
    }

    // A block device read as an image is read past the system's cache, as
    // Utils::HandleBlockReader reads one.
    ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) override {
        if (m_blockDevice) return readUncached(firstBlock, blockCount, buffer);
        return checkEnd(RandomAccessStreamBlockReader::read(firstBlock, blockCount, buffer));
    }
    // Past the system's cache of the image (a block device read as an image):
    // reads of single blocks there fail with its whole read-ahead window.
    ResultCode readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) override {
        return checkEnd(readFrom(m_uncached, firstBlock, blockCount, buffer));
    }
    bool readsPastCache() const override { return m_blockDevice; }
    // The image file's holes.
    bool findZeroBlocks(uint64_t fromBlock, uint64_t& first, uint64_t& end) override {
        return !m_blockDevice && Platform::findHoleBlocks(m_file->getDescriptor(), m_start, getBlockSize(),
                                                          getBlockCount(), fromBlock, first, end);
    }

private:
    // An image cut short while it is read (truncated under a scan) is a medium
    // that went away, not a bad spot: reads past its new end fail as not ready,
    // so a pass stops there instead of taking zeros for data.
    ResultCode checkEnd(ResultCode result) const {
        if (result == resIncompleteIO && m_file->getSize() < m_sizeAtStart) return resNotReady;
        return result;
    }

    std::shared_ptr<Files::File> m_file;
    int64_t m_sizeAtStart;
    Platform::UncachedReader m_uncached;
    uint64_t m_start;
    bool m_blockDevice = false;
};

}  // namespace

VirtualDeviceImpl::VirtualDeviceImpl(DeviceManager* manager, const std::string& imagePath,
                                     uint64_t startOffset, uint64_t endOffset, uint32_t blockSize)
    : m_manager(manager), m_blockSize(blockSize),
      m_file(std::make_shared<Files::File>(imagePath)), m_imagePath(imagePath),
      m_startOffset(startOffset), m_endOffset(endOffset) {
    Files::normalizePath(m_imagePath);
    // Read-only on purpose: a scan source is never written.
    m_ready = m_file->open(false);
    // Scans read images front to back.
    if (m_ready) m_file->adviseSequentialReading();

    if (m_endOffset == m_startOffset || m_endOffset == 0) {
        const int64_t size = m_file->getSize();
        // A closed file has no size; the device then has no blocks rather than
        // a count derived from an error value.
        m_endOffset = size < 0 ? m_startOffset : static_cast<uint64_t>(size);
    }
    // A file shorter than the start offset leaves an empty device.
    if (m_endOffset < m_startOffset) m_endOffset = m_startOffset;
    const uint64_t length = m_endOffset - m_startOffset;
    if (m_blockSize != 0) m_blockCount = length / m_blockSize + (length % m_blockSize ? 1 : 0);
}

ResultCode VirtualDeviceImpl::createBlockReader(Utils::BlockReader*& reader) {
    if (!m_file->isOpen()) return resNotReady;
    // A device node read as an image.
    Platform::forgetCachedDeviceBlocks(m_file->getDescriptor());
    reader = new ImageBlockReader(m_file, kOptimalBlockCount, m_blockSize, m_startOffset,
                                  m_endOffset);
    return resOK;
}

ResultCode VirtualDeviceImpl::createBlockWriter(Utils::BlockWriter*&) {
    return resAccessDenied;
}

bool VirtualDeviceImpl::containsPath(const char* path) const {
    if (path == nullptr) return false;
    std::string candidate(path);
    Files::normalizePath(candidate);
    if (Utils::toLowerUnicode(candidate) == Utils::toLowerUnicode(m_imagePath)) return true;
    // Another name of the same file (a link, "..", "."): writing there would
    // overwrite the image being read.
    struct stat image {};
    if (::stat(m_imagePath.c_str(), &image) != 0) return false;
    struct stat other {};
    if (::stat(path, &other) == 0 && image.st_dev == other.st_dev && image.st_ino == other.st_ino) return true;
    // A file inside the image's own volume, mounted through a loop device or
    // FUSE, or in what a FUSE server serving the image stores it in: its
    // bytes go into the image.
    auto* manager = dynamic_cast<DeviceManagerImpl*>(m_manager);
    return manager != nullptr && manager->getSystem().pathReachesImage(path, m_imagePath);
}

}  // namespace Devices::Linux
