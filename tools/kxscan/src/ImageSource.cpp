/*
 * Checks the image path with plain system calls, for a precise reason on failure, then opens it
 * through an ImageManager and keeps its sizes. open() has to come first: getManager() dereferences
 * the manager made there, and createReader() returns null without a device.
 */
#include "ImageSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "devices/VirtualDevice.h"
#include "framework/ErrorMap.h"
#include "framework/File.h"

namespace KxScan {

namespace {

// Why `path` cannot be read as an image; empty when it can be opened.
std::string openProblem(const std::string& path) {
    struct stat st {};
    // The system's own reason: a link loop, a file where a folder should be.
    if (::stat(path.c_str(), &st) != 0) return std::generic_category().message(errno);
    if (S_ISDIR(st.st_mode)) return std::generic_category().message(EISDIR);
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return "not a regular file or block device";
    // Tests whether the file may be read. A FIFO was turned away above; O_NONBLOCK keeps this call
    // from waiting even if the path has changed since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::generic_category().message(errno);
    ::close(fd);
    Files::File file(path);
    if (!file.open(false)) return Utils::getOSErrorText(file.getLastError());
    return {};
}

}  // namespace

ImageSource::ImageSource() = default;
ImageSource::~ImageSource() = default;

ResultCode ImageSource::open(const Options& options, std::string& error) {
    const std::string problem = openProblem(options.image);
    if (!problem.empty()) {
        error = "cannot open image '" + options.image + "': " + problem;
        return resNotReady;
    }
    m_manager = std::make_unique<ImageManager>(ReadFaults{options.badRanges, options.notReadyFrom});
    const ResultCode rc = m_manager->addVirtualDevice(options.image.c_str(), 0, 0, options.blockSize);
    // The manager is new and holds nothing else, so the image is at index 0.
    m_device = rc == resOK ? m_manager->getVirtualDevice(0) : nullptr;
    if (!m_device || !m_device->isReady()) {
        error = "cannot open image '" + options.image + "'";
        return rc != resOK ? rc : resNotReady;
    }
    m_blockSize = m_device->getBlockSize();
    m_blockCount = m_device->getBlockCount();
    if (m_blockCount == 0) {
        error = "image '" + options.image + "' is empty";
        return resNotReady;
    }
    const std::unique_ptr<Utils::BlockReader> reader = createReader();
    // Without a reader the size falls back to whole blocks: a 1000-byte image in two 512-byte
    // blocks would count as 1024.
    m_byteCount = reader ? reader->getByteCount() : m_blockCount * m_blockSize;
    return resOK;
}

std::unique_ptr<Utils::BlockReader> ImageSource::createReader() {
    Utils::BlockReader* reader = nullptr;
    if (!m_device || m_device->createBlockReader(reader) != resOK) return nullptr;
    return std::unique_ptr<Utils::BlockReader>(reader);
}

}  // namespace KxScan
