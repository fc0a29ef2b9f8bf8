/*
 * Reads a file or block device past the page cache with O_DIRECT where that works, and through the
 * source descriptor where it does not. The first readAt() tries to open a second, direct
 * descriptor; aligned requests then go straight into the caller's buffer and others through an
 * aligned bounce buffer. If a direct read is refused as an invalid parameter, the reader drops to
 * the source for good. The state and the bounce buffer are shared between calls without a lock
 * here.
 */
#include "platform/UncachedReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LastError.h"

namespace Platform {

namespace {

constexpr uint32_t kPage = 4096;

uint64_t roundDown(uint64_t value, uint32_t align) { return value / align * align; }

// The alignments O_DIRECT asks of offsets and buffers; false when unknown.
bool directAlignment(FileDescriptor fd, const struct stat& info, uint32_t& offsetAlign, uint32_t& memoryAlign) {
    if (S_ISBLK(info.st_mode)) {
        int sectorSize = 0;
        if (::ioctl(fd, BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0) return false;
        // For a block device the logical sector size serves for both offsets and memory.
        offsetAlign = memoryAlign = static_cast<uint32_t>(sectorSize);
        return true;
    }
    if (!S_ISREG(info.st_mode)) return false;
    // File systems that tell nothing (FUSE, tmpfs) are read through the source.
    struct statx extended {};
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself. The mask shows whether
    // the field was filled in at all, and a zero alignment means no direct I/O; it would also
    // become a divisor in readAt().
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &extended) != 0 ||
        !(extended.stx_mask & STATX_DIOALIGN) || extended.stx_dio_offset_align == 0 ||
        extended.stx_dio_mem_align == 0)
        return false;
    offsetAlign = extended.stx_dio_offset_align;
    memoryAlign = extended.stx_dio_mem_align;
    return true;
}

}  // namespace

UncachedReader::~UncachedReader() { closeDescriptor(m_direct); }

void UncachedReader::useCached() {
    closeDescriptor(m_direct);
    // Reset so that the destructor does not close the same number again.
    m_direct = InvalidDescriptor;
    m_state = State::Cached;
}

void UncachedReader::openDirect() {
    // Set first, so each early return leaves the fallback in place and later reads do not try to
    // open again.
    m_state = State::Cached;
    struct stat source {};
    const int flags = ::fcntl(m_source, F_GETFL);
    if (flags < 0 || ::fstat(m_source, &source) != 0 ||
        !directAlignment(m_source, source, m_offsetAlign, m_memoryAlign))
        return;
    // The descriptor's own file, whatever became of its name since; a device
    // opened without waiting for a medium stays so.
    const std::string self = "/proc/self/fd/" + std::to_string(m_source);
    const int fd = ::open(self.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | (flags & O_NONBLOCK));
    if (fd < 0) return;
    struct stat opened {};
    // Proves that the reopened descriptor is the same file, or the same device node, before it is
    // used.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != source.st_dev || opened.st_ino != source.st_ino ||
        opened.st_rdev != source.st_rdev) {
        ::close(fd);
        return;
    }
    m_direct = fd;
    m_state = State::Direct;
}

bool UncachedReader::reserve(uint64_t bytes) {
    if (bytes <= m_bounceSize) return true;
    const uint32_t align = m_memoryAlign > kPage ? m_memoryAlign : kPage;
    // aligned_alloc wants a multiple of the alignment: 5000 bytes at 4096 become 8192.
    const uint64_t size = (bytes + align - 1) / align * align;
    m_bounce.reset(static_cast<unsigned char*>(std::aligned_alloc(align, size)));
    // After a failed allocation the old buffer is gone too, so size 0 makes the next call allocate
    // anew.
    m_bounceSize = m_bounce ? size : 0;
    return m_bounce != nullptr;
}

TransferEnd UncachedReader::readAt(void* buffer, uint32_t byteCount, uint64_t offset, uint32_t& done) {
    if (m_state == State::Unopened) openDirect();
    done = 0;
    if (m_state == State::Direct && byteCount > 0 && offset % m_offsetAlign == 0 &&
        byteCount % m_offsetAlign == 0 && reinterpret_cast<uintptr_t>(buffer) % m_memoryAlign == 0) {
        // Aligned already: straight into the caller's buffer, no copy.
        const TransferEnd result = readFullAt(m_direct, buffer, byteCount, offset, done);
        if (!(result == TransferEnd::Failed && getLastError() == Error::InvalidParameter)) return result;
        // The state is now Cached, so the bounce branch below is skipped and the source serves
        // this request.
        useCached();
        done = 0;
    }
    // The last condition keeps the rounding sum below from wrapping around.
    if (m_state == State::Direct && byteCount > 0 && offset <= UINT64_MAX - byteCount - m_offsetAlign) {
        // The whole aligned blocks that hold the request.
        const uint64_t first = roundDown(offset, m_offsetAlign);
        // With alignment 512, offset 1000 and 100 bytes, first is 512 and end is 1536: 1024 bytes
        // are read, and the request starts 488 bytes in.
        const uint64_t end = roundDown(offset + byteCount + m_offsetAlign - 1, m_offsetAlign);
        if (end - first <= UINT32_MAX && reserve(end - first)) {
            uint32_t got = 0;
            const TransferEnd result = readFullAt(m_direct, m_bounce.get(), uint32_t(end - first), first, got);
            // A file system that takes O_DIRECT at open may still refuse the transfer.
            if (!(result == TransferEnd::Failed && getLastError() == Error::InvalidParameter)) {
                const uint64_t lead = offset - first;
                // When the file ends before the offset, got does not exceed lead; the test keeps
                // the subtraction from wrapping and done stays 0. With lead 488 and got 550, 62
                // bytes are delivered.
                if (got > lead) done = static_cast<uint32_t>(std::min<uint64_t>(got - lead, byteCount));
                std::memcpy(buffer, m_bounce.get() + lead, done);
                // Whether the file ended in the padding behind the request does not matter to the
                // caller.
                if (done == byteCount) return TransferEnd::Complete;
                return result == TransferEnd::Complete ? TransferEnd::EndOfFile : result;
            }
            useCached();
        }
    }
    return readFullAt(m_source, buffer, byteCount, offset, done);
}

}  // namespace Platform
