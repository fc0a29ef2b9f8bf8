#pragma once
#include <cstdint>

namespace Utils {

class SequentialInStream;
class SequentialOutStream;

// Moves up to `count` bytes from `input` to `output` in pieces of 4096 bytes.
// Returns the number of bytes that reached the output. It stops at the end of
// the input, when the output stops being writable, and at the first short or
// failed write, so a result below `count` after a write failure never passes
// for success: the output's own error (RandomAccessStream::getLastError) says
// why. Returns 0 at once when the output is not writable.
uint32_t copyStream(SequentialOutStream& output, SequentialInStream& input, uint32_t count);

}  // namespace Utils
