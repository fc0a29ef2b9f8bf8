#pragma once
// The abstract file of the image codec library: every codec reads and writes
// through it, so a picture can come from a C stream, a memory block or any
// other source. Results follow the C stream functions (element counts,
// -1 for a character at the end).
#include <cstddef>
#include <cstdint>

namespace PicImage {

class PicFile {
public:
    virtual ~PicFile() = default;

    virtual bool Close() = 0;
    // Reads up to `count` elements of `size` bytes; returns the elements read.
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    // Writes `count` elements of `size` bytes; returns the elements written.
    virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual bool Seek(int32_t offset, int origin) = 0;
    virtual int32_t Tell() = 0;
    virtual int32_t Size() = 0;
    virtual bool Flush() = 0;
    virtual bool AtEnd() = 0;
    virtual int32_t ErrorState() = 0;
    // Writes one byte through Write.
    virtual bool PutChar(uint8_t byte) { return Write(&byte, 1, 1) == 1; }
    // The next byte, or -1 at the end.
    virtual int32_t GetChar() = 0;
    // Up to n - 1 bytes ending after a line feed, zero-terminated; null at the end.
    virtual char* GetLine(char* buffer, int32_t n) = 0;
    // Formatted read with one argument; returns the count converted.
    virtual int32_t ScanFormatted(const char* format, void* argument) = 0;
};

}  // namespace PicImage
