#include "platform/BlockIO.h"

#include <cerrno>
#include <limits>
#include <unistd.h>

#include "platform/LastError.h"

namespace Platform {

namespace {

// An offset the system cannot represent would otherwise wrap into a negative off_t.
bool offsetFits(uint64_t offset, uint32_t byteCount) {
    constexpr uint64_t maxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    return offset <= maxOffset && byteCount <= maxOffset - offset;
}

template <class Transfer>
TransferEnd transferFullAt(uint32_t byteCount, uint64_t offset, uint32_t& done,
                           Transfer transfer) {
    done = 0;
    if (!offsetFits(offset, byteCount)) {
        setLastError(Error::InvalidParameter);
        return TransferEnd::Failed;
    }
    while (done < byteCount) {
        const ssize_t n = transfer(done, byteCount - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            setLastErrorFromErrno(errno);
            return TransferEnd::Failed;
        }
        if (n == 0) return TransferEnd::EndOfFile;
        done += static_cast<uint32_t>(n);
    }
    return TransferEnd::Complete;
}

}  // namespace

TransferEnd readFullAt(FileDescriptor fd, void* buffer, uint32_t byteCount, uint64_t offset,
                       uint32_t& done) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    return transferFullAt(byteCount, offset, done, [&](uint32_t at, uint32_t n, off_t pos) {
        return ::pread(fd, bytes + at, n, pos);
    });
}

TransferEnd writeFullAt(FileDescriptor fd, const void* buffer, uint32_t byteCount,
                        uint64_t offset, uint32_t& done) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return transferFullAt(byteCount, offset, done, [&](uint32_t at, uint32_t n, off_t pos) {
        return ::pwrite(fd, bytes + at, n, pos);
    });
}

bool flushDescriptor(FileDescriptor fd) {
    if (::fsync(fd) == 0) return true;
    setLastErrorFromErrno(errno);
    return false;
}

void closeDescriptor(FileDescriptor fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace Platform
