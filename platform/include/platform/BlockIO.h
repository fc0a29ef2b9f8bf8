#pragma once
// Positioned whole-request transfers on an open file descriptor, for the block
// readers and writers of the device layer. Each call keeps going over short
// transfers and interrupted calls until the whole request is done, the system
// reports an error, or the file ends.
//
// Failures set the thread's last error (LastError.h) to the Windows error number
// of the failed call; `done` always holds the bytes transferred before it stopped.
// Any thread may call; concurrent calls on one descriptor are safe at the system
// level because no shared file position is used.
#include <cstdint>
#include <functional>

namespace Platform {

using FileDescriptor = int;
inline constexpr FileDescriptor InvalidDescriptor = -1;

enum class TransferEnd {
    Complete,   // all bytes transferred
    EndOfFile,  // the file ended first (reads), or the system accepted no more (writes)
    Failed,     // a system error; the last error is set
};

TransferEnd readFullAt(FileDescriptor fd, void* buffer, uint32_t byteCount, uint64_t offset,
                       uint32_t& done);
TransferEnd writeFullAt(FileDescriptor fd, const void* buffer, uint32_t byteCount,
                        uint64_t offset, uint32_t& done);

// The first hole at or after `offset` of the regular file open as `fd`: bytes
// the file system stores nothing for and that read as zeros, as [first, end),
// end at most the file's size. False where there is none before the file's
// end, the descriptor is no regular file, or its file system cannot tell
// (then every byte counts as stored). Moves the descriptor's own position,
// which the positioned reads above never use.
bool findHole(FileDescriptor fd, uint64_t offset, uint64_t& first, uint64_t& end);
// Finds the first range of bytes known as zeros at or after `offset`, as
// [first, end); false where there is none.
using ZeroBytesFinder = std::function<bool(uint64_t offset, uint64_t& first, uint64_t& end)>;
// The first run of whole blocks of `blockSize` bytes counted from byte `base`,
// at or after `fromBlock` and before `blockCount`, that lies wholly in a range
// `findBytes` knows: [first, end). Ranges that hold no whole block are passed
// over.
bool findZeroBlocksIn(const ZeroBytesFinder& findBytes, uint64_t base, uint32_t blockSize, uint64_t blockCount,
                      uint64_t fromBlock, uint64_t& first, uint64_t& end);
// The same over the holes of the file open as `fd` (findHole).
bool findHoleBlocks(FileDescriptor fd, uint64_t base, uint32_t blockSize, uint64_t blockCount, uint64_t fromBlock,
                    uint64_t& first, uint64_t& end);

// Writes buffered data of the descriptor to the medium; false with the last error set.
bool flushDescriptor(FileDescriptor fd);

// Closes the descriptor; an invalid one is ignored. Errors are not reported:
// callers close in destructors, where nothing could be done about them.
void closeDescriptor(FileDescriptor fd);

}  // namespace Platform
