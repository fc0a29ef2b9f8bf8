#pragma once
// Text decoders of the device layer. No state; any thread may call them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Devices {

// An IDENTIFY text field: `wordCount` 16-bit words from `words` (raw bytes as the
// drive sent them). Each word gives its high byte (at the odd offset) first, then
// its low byte; decoding stops at the first zero byte; blanks and tabs are
// trimmed at both ends.
std::string decodeIdentifyString(const uint8_t* words, size_t wordCount);

// A serial number given as hexadecimal text of byte-swapped pairs ("3132" -> "21"):
// groups of four characters, the second pair first; blanks before the first
// character are dropped. Text that decodes into two or more control or non-ASCII
// bytes was not hexadecimal, and gives an empty serial.
std::string decodeHexSerial(const std::string& text);

// The volume serial shown for a file system's UUID: a 32-bit serial ("1234-abcd")
// as "1234:ABCD", a 64-bit one (16 hex digits) by its lower half the same way,
// anything else unchanged.
std::string volumeSerialFromUuid(const std::string& uuid);

}  // namespace Devices
