#pragma once
// A random-access stream over memory the caller owns. The memory never grows:
// reads and writes stop at its end, seeks are clamped to [0, size].
// The memory must outlive the stream. Not thread-safe.
#include <cstdint>

#include "framework/RandomAccessStream.h"

namespace Utils {

class PointerRandomAccessStream : public RandomAccessStream {
public:
    // Read-only.
    PointerRandomAccessStream(const void* data, uint32_t size);
    // Writable only when `writable` is set; then the memory must be writable.
    PointerRandomAccessStream(void* data, uint32_t size, bool writable);
    PointerRandomAccessStream(const PointerRandomAccessStream&) = delete;
    PointerRandomAccessStream& operator=(const PointerRandomAccessStream&) = delete;
    ~PointerRandomAccessStream() override;

    bool hasMoreData() override;                          // position < size
    uint32_t read(void* buffer, uint32_t count) override;  // cut to size - position
    uint32_t skip(uint32_t count) override;                // seek forwards from here
    bool isWritable() override;
    int64_t tell() override;
    int64_t getSize() override;
    // Origins 0 (start), 1 (current) and 2 (end); the result is clamped to
    // [0, size]. Any other origin leaves the position and returns -1.
    int64_t seek(int64_t offset, int32_t origin) override;
    bool setSize(uint64_t size) override;  // always false: the memory is fixed
    Platform::WinError getLastError() override;  // always 0
    // 0 when not writable; otherwise cut to size - position.
    uint32_t write(const void* buffer, uint32_t count) override;

private:
    uint8_t* m_data;
    uint32_t m_size;
    uint64_t m_position = 0;
    bool m_writable;
};

}  // namespace Utils
