/*
 * Derives stream helpers from tell(), seek() and getSize().
 */
#include "framework/RandomAccessStream.h"

namespace Utils {

bool RandomAccessStream::hasMoreData() {
    return static_cast<uint64_t>(tell()) < static_cast<uint64_t>(getSize());
}

// Measures the real move: going from 90 to 100 returns 10, whatever was asked.
uint32_t RandomAccessStream::skip(uint32_t count) {
    const int64_t before = tell();
    seek(static_cast<int64_t>(count), soCurrent);
    const int64_t after = tell();
    return static_cast<uint32_t>(after - before);
}

bool RandomAccessStream::rewind() { return seek(0, soBegin) == 0; }

}  // namespace Utils
