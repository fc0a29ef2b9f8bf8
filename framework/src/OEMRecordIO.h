#pragma once
// Big-endian fields of the OEM definition file, shared by its group and value
// records. Every read must deliver exactly the requested count; every write
// must take it whole.
#include <cstdint>
#include <string>

namespace Utils {
class SequentialInStream;
class SequentialOutStream;
}  // namespace Utils

namespace OEM::RecordIO {

bool readExact(Utils::SequentialInStream& in, void* buffer, uint32_t count);
// True when the next bytes (as many as the marker has) equal the marker.
bool readMarker(Utils::SequentialInStream& in, const char* marker);
bool readU8(Utils::SequentialInStream& in, uint8_t& value);
bool readU16(Utils::SequentialInStream& in, uint16_t& value);
bool readU32(Utils::SequentialInStream& in, uint32_t& value);
bool readU64(Utils::SequentialInStream& in, uint64_t& value);
// A 16-bit length and that many bytes; the text ends at the first zero byte.
bool readText(Utils::SequentialInStream& in, std::string& text);
// A stored name: split at the first "|" into name and text.
bool readStoredName(Utils::SequentialInStream& in, std::string& name, std::string& text);

bool writeExact(Utils::SequentialOutStream& out, const void* buffer, uint32_t count);
bool writeMarker(Utils::SequentialOutStream& out, const char* marker);
bool writeU8(Utils::SequentialOutStream& out, uint8_t value);
bool writeU16(Utils::SequentialOutStream& out, uint16_t value);
bool writeU32(Utils::SequentialOutStream& out, uint32_t value);
bool writeU64(Utils::SequentialOutStream& out, uint64_t value);
// False without writing when the text is longer than 65535 bytes.
bool writeText(Utils::SequentialOutStream& out, const std::string& text);
// "name|text", or the name alone when the text is empty.
bool writeStoredName(Utils::SequentialOutStream& out, const std::string& name, const std::string& text);
// False for counts above 65535.
bool writeCount(Utils::SequentialOutStream& out, size_t count);

}  // namespace OEM::RecordIO
