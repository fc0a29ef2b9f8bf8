/*
 * Gives a block of memory the interface of a file with one position for reading and writing. The
 * block is either the caller's or owned here, and ownsBuffer decides whether Close frees it. A
 * null buffer means closed, which the operations test before they touch data. Write extends the
 * block through grow, while Read stops at dataSize; position may lie beyond that after a seek.
 * Sizes and positions stay within 32 signed bits.
 */
#include "imaging/codecs/PicMemFile.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace PicImage {

// A given block starts out full, with its size as both data and capacity. Without one the object
// stays closed until OpenBuffer is called.
PicMemFile::PicMemFile(uint8_t* buffer, int32_t size)
    : buffer(buffer), ownsBuffer(buffer == nullptr), dataSize(buffer ? size : 0), capacity(buffer ? size : 0) {}

PicMemFile::~PicMemFile() { Close(); }

bool PicMemFile::OpenBuffer() {
    if (buffer) return false;
    position = dataSize = capacity = 0;
    // One byte is enough to make the pointer non-null, which marks the file as open. Capacity
    // stays 0, so the first write enlarges the block.
    buffer = static_cast<uint8_t*>(std::malloc(1));
    ownsBuffer = true;
    return buffer != nullptr;
}

// Detaching leaves the block usable here but moves the duty to free it to the caller. Later growth
// can replace the block, so fetch the pointer after the last write.
uint8_t* PicMemFile::Buffer(bool detach) {
    if (detach) ownsBuffer = false;
    return buffer;
}

bool PicMemFile::Close() {
    if (buffer && ownsBuffer) std::free(buffer);
    buffer = nullptr;
    dataSize = 0;
    return true;
}

size_t PicMemFile::Read(void* destination, size_t size, size_t count) {
    if (!destination || !buffer || position >= dataSize || size == 0 || count == 0) return 0;
    // Limits count so that size * count cannot wrap around.
    if (count > std::numeric_limits<size_t>::max() / size) count = std::numeric_limits<size_t>::max() / size;
    size_t bytes = size * count;
    const size_t left = size_t(dataSize - position);
    if (bytes > left) bytes = left;
    std::memcpy(destination, buffer + position, bytes);
    position += int32_t(bytes);
    // Counts whole elements, though the position also passes a partial one. With 10 bytes left, 3
    // elements of 4 copy 10 bytes and return 2.
    return bytes / size;
}

bool PicMemFile::grow(int64_t needed) {
    if (needed > capacity) {
        // The next multiple of 64 KiB strictly above the need.
        const int64_t newCapacity = ((needed >> 16) + 1) << 16;
        // The rounded capacity must fit 32 signed bits too, so growth stops slightly before the
        // largest position.
        if (newCapacity > std::numeric_limits<int32_t>::max()) return false;
        uint8_t* grown = nullptr;
        if (!buffer) {
            grown = static_cast<uint8_t*>(std::malloc(size_t(newCapacity)));
        } else if (ownsBuffer) {
            // If realloc fails the old block remains valid, which is why buffer is replaced only
            // after the test below.
            grown = static_cast<uint8_t*>(std::realloc(buffer, size_t(newCapacity)));
        } else {
            // The caller's block stays the caller's: copy it out.
            grown = static_cast<uint8_t*>(std::malloc(size_t(newCapacity)));
            if (grown && dataSize > 0) std::memcpy(grown, buffer, size_t(dataSize));
        }
        if (!grown) return false;
        buffer = grown;
        capacity = int32_t(newCapacity);
        ownsBuffer = true;
    }
    return buffer != nullptr;
}

// Writes everything or nothing: the size limits and the growth are settled before the first byte
// is changed.
size_t PicMemFile::Write(const void* source, size_t size, size_t count) {
    if (!buffer || !source || size == 0 || count == 0) return 0;
    if (count > size_t(std::numeric_limits<int32_t>::max()) / size) return 0;
    const int64_t bytes = int64_t(size * count);
    const int64_t end = int64_t(position) + bytes;
    if (end > std::numeric_limits<int32_t>::max()) return 0;
    if (end > capacity && !grow(end)) return 0;
    // Bytes skipped by a seek past the end read as zeros, not as old memory.
    if (position > dataSize) std::memset(buffer + dataSize, 0, size_t(position - dataSize));
    std::memcpy(buffer + position, source, size_t(bytes));
    position = int32_t(end);
    if (position > dataSize) dataSize = position;
    return count;
}

bool PicMemFile::Seek(int32_t offset, int origin) {
    if (!buffer) return false;
    int64_t target;
    switch (origin) {
        case 0: target = offset; break;
        case 1: target = int64_t(position) + offset; break;
        case 2: target = int64_t(dataSize) + offset; break;
        default: return false;
    }
    // Targets before the start become 0 instead of failing: -10 from position 4 lands on 0.
    // Targets past the end are kept, and the block grows only on a write.
    if (target < 0) target = 0;
    if (target > std::numeric_limits<int32_t>::max()) target = std::numeric_limits<int32_t>::max();
    position = int32_t(target);
    return true;
}

int32_t PicMemFile::Tell() { return buffer ? position : -1; }

int32_t PicMemFile::Size() { return buffer ? dataSize : -1; }

bool PicMemFile::Flush() { return buffer != nullptr; }

bool PicMemFile::AtEnd() { return !buffer || position >= dataSize; }

int32_t PicMemFile::ErrorState() {
    if (!buffer) return -1;
    return position > dataSize ? 1 : 0;
}

bool PicMemFile::PutChar(uint8_t byte) { return Write(&byte, 1, 1) == 1; }

int32_t PicMemFile::GetChar() {
    if (!buffer || position >= dataSize) return -1;
    return buffer[position++];
}

// Here n includes the closing zero and a newline is kept. With n = 4, the text "abcdef" yields
// "abc" and the next call continues at "d".
char* PicMemFile::GetLine(char* destination, int32_t n) {
    if (!destination || n < 1) return nullptr;
    int32_t i = 0;
    while (i < n - 1) {
        const int32_t c = GetChar();
        if (c < 0) return nullptr;
        destination[i++] = char(c);
        if (c == '\n') break;
    }
    destination[i] = 0;
    return destination;
}

int32_t PicMemFile::ScanFormatted(const char*, void*) { return 0; }

}  // namespace PicImage
