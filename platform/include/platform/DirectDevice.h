#pragma once
// A device (or image file) opened for unbuffered whole-block transfers, as the
// card operations use it: O_DIRECT. A write is on the medium once flush()
// (fdatasync) has returned; the owner flushes after every write. (O_DSYNC would
// make the same promise at twice the cost: the system then flushes the device's
// cache once for the write and once more when the write returns.)
//
// Where the file system refuses O_DIRECT (EINVAL at open or at a transfer), the
// device falls back to buffered I/O; flush() still puts every write on the
// medium. takeFallbackNotice() tells the owner, which logs it.
//
// Buffers and offsets of O_DIRECT transfers must be multiples of getAlignment().
// One thread at a time; the destructor closes the descriptor.
#include <cstdint>
#include <string>

#include "platform/BlockIO.h"
#include "platform/WinError.h"

namespace Platform {

class DirectDevice {
public:
    DirectDevice() = default;
    ~DirectDevice() { close(); }
    DirectDevice(const DirectDevice&) = delete;
    DirectDevice& operator=(const DirectDevice&) = delete;

    // `exclusive` opens with O_EXCL: a block device is then refused while it is
    // mounted or held by another exclusive opener, and cannot be mounted while
    // this device is open. Returns the Windows error (0 on success).
    WinError open(const std::string& path, bool writable, bool exclusive);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool isWritable() const { return m_writable; }
    bool isDirect() const { return m_direct; }
    // True once when unbuffered access was refused and buffered I/O is used.
    bool takeFallbackNotice();

    // The block device's logical block size; 4096 for other files.
    uint32_t getAlignment() const { return m_alignment; }

    // Whole-request positioned transfers (see BlockIO.h); the last error is set
    // on Failed. A block device ends at its current size: a transfer that runs
    // past it (the device shrank or went away) ends EndOfFile, for writes as
    // for reads, with `done` the bytes moved before the end.
    TransferEnd readAt(void* buffer, uint32_t byteCount, uint64_t offset, uint32_t& done);
    TransferEnd writeAt(const void* buffer, uint32_t byteCount, uint64_t offset, uint32_t& done);
    // fdatasync: the writes so far are on the medium (a write-back error of
    // buffered I/O shows here); false with the last error set.
    bool flush();

private:
    bool dropDirect();

    FileDescriptor m_fd = InvalidDescriptor;
    bool m_writable = false;
    bool m_blockDevice = false;
    bool m_direct = false;
    bool m_fallbackNotice = false;
    uint32_t m_alignment = 4096;
};

// Unmounts the file system mounted at `mountPoint` (umount2 without forcing).
// A busy file system gives SharingViolation, missing rights AccessDenied.
WinError unmountFileSystem(const std::string& mountPoint);

// Whether the process may unmount with the system call (it runs as root).
bool mayUnmountDirectly();

}  // namespace Platform
