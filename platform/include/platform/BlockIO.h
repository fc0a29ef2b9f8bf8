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

// Writes buffered data of the descriptor to the medium; false with the last error set.
bool flushDescriptor(FileDescriptor fd);

// Closes the descriptor; an invalid one is ignored. Errors are not reported:
// callers close in destructors, where nothing could be done about them.
void closeDescriptor(FileDescriptor fd);

}  // namespace Platform
