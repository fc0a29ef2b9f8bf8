/*
 * Moves whole byte ranges at explicit offsets and finds stretches of a file that hold no stored
 * data. Reads and writes share one loop that absorbs short transfers and interrupted calls; it
 * passes the position with each call, so the descriptor's own file position plays no part. The
 * hole search does move that position, through lseek. Byte ranges from a finder are turned into
 * block ranges by rounding their edges inward, so a partly covered block is never reported.
 */
#include "platform/BlockIO.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/LastError.h"

namespace Platform {

namespace {

// An offset the system cannot represent would otherwise wrap into a negative off_t.
bool offsetFits(uint64_t offset, uint32_t byteCount) {
    constexpr uint64_t maxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    // Subtracting instead of adding keeps the check itself from overflowing near the top of the
    // range.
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
    // Each pass asks only for what is still missing, so `done` is exact on failure and at the end
    // of the file too. A count of zero completes without a system call.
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

bool findHole(FileDescriptor fd, uint64_t offset, uint64_t& first, uint64_t& end) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const uint64_t size = uint64_t(info.st_size);
    if (offset >= size || offset > uint64_t(std::numeric_limits<off_t>::max())) return false;
    // A file system that cannot tell answers the file's end: no hole before it.
    const off_t hole = ::lseek(fd, off_t(offset), SEEK_HOLE);
    if (hole < 0 || uint64_t(hole) >= size) return false;
    const off_t data = ::lseek(fd, hole, SEEK_DATA);
    if (data < 0 && errno != ENXIO) return false;  // ENXIO: a hole up to the end
    first = uint64_t(hole);
    end = data < 0 ? size : std::min<uint64_t>(uint64_t(data), size);
    return end > first;
}

bool findZeroBlocksIn(const ZeroBytesFinder& findBytes, uint64_t base, uint32_t blockSize, uint64_t blockCount,
                      uint64_t fromBlock, uint64_t& first, uint64_t& end) {
    if (blockSize == 0) return false;
    // Capping the block number here keeps base + block * blockSize within 64 bits.
    const uint64_t lastBlock = std::min(blockCount, (~uint64_t(0) - base) / blockSize);
    for (uint64_t block = fromBlock; block < lastBlock;) {
        const uint64_t offset = base + block * blockSize;
        uint64_t holeFirst = 0;
        uint64_t holeEnd = 0;
        if (!findBytes(offset, holeFirst, holeEnd)) return false;
        // A finder may report a range that began before the offset asked for; only the part from
        // there on counts.
        holeFirst = std::max(holeFirst, offset);
        if (holeEnd <= holeFirst) return false;
        // The start rounds up and the end down: with base 0 and blocks of 512, bytes 1000 to 5000
        // give first 2 and end 9, that is blocks 2 to 8.
        first = (holeFirst - base + blockSize - 1) / blockSize;
        end = std::min((holeEnd - base) / blockSize, blockCount);
        if (first < end) return true;
        // The range held no whole block, so the search resumes in the block where it ended. Bytes
        // 600 to 900 end in block 1; asked again from there, the same range comes back, and block
        // + 1 forces progress.
        block = std::max((holeEnd - base) / blockSize, block + 1);
    }
    return false;
}

bool findHoleBlocks(FileDescriptor fd, uint64_t base, uint32_t blockSize, uint64_t blockCount, uint64_t fromBlock,
                    uint64_t& first, uint64_t& end) {
    return findZeroBlocksIn([fd](uint64_t offset, uint64_t& holeFirst,
                                 uint64_t& holeEnd) { return findHole(fd, offset, holeFirst, holeEnd); },
                            base, blockSize, blockCount, fromBlock, first, end);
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
