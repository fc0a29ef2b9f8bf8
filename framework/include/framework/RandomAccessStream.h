#pragma once
// A duplex stream with a 64-bit position, size and truncation.
//
// Failures never throw: tell/getSize/seek give -1, setSize gives false, and
// getLastError() holds the Windows error code of the last operation (0 after a
// success). Map it with the OS-error map when a ResultCode is needed.
// A stream object is used by one thread at a time and holds no lock.
#include <cstdint>

#include "framework/SequentialDuplexStream.h"
#include "platform/WinError.h"

namespace Utils {

class RandomAccessStream : public SequentialDuplexStream {
public:
    enum SeekOrigin : int32_t { soBegin = 0, soCurrent = 1, soEnd = 2 };

    ~RandomAccessStream() override = default;

    // tell() < getSize(), compared unsigned (so an error on either side reads
    // as "more data" only when tell fails, as with the system's own streams).
    bool hasMoreData() override;

    // Seeks forwards by `count` from the current position and returns how far
    // the position moved (low 32 bits). Seeking past the end succeeds, so
    // skipping at the end reports the full count.
    uint32_t skip(uint32_t count) override;

    virtual int64_t tell() = 0;                                // -1 on error
    virtual int64_t getSize() = 0;                             // -1 on error
    virtual int64_t seek(int64_t offset, int32_t origin) = 0;  // new position, -1 on error
    virtual bool setSize(uint64_t size) = 0;  // position left at the new end
    virtual Platform::WinError getLastError() = 0;

    // seek(0, soBegin) == 0.
    bool rewind();
};

}  // namespace Utils
