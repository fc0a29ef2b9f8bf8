/*
 * Builds the fields of the record format in layers. readExact() and writeExact() turn a short
 * transfer into false, the big-endian templates sit on them, and texts, names and counts start
 * from a 16-bit number. Each function gives up at its first failure, so callers can chain them
 * with &&. A failed read may already have used up bytes, so the stream cannot simply be read
 * again.
 */
#include "OEMRecordIO.h"

#include <cstring>
#include <limits>

#include "framework/SequentialInStream.h"
#include "framework/SequentialOutStream.h"

namespace OEM::RecordIO {

// A count of 0 succeeds without touching the stream, which lets empty texts pass.
bool readExact(Utils::SequentialInStream& in, void* buffer, uint32_t count) {
    return count == 0 || in.read(buffer, count) == count;
}

bool readMarker(Utils::SequentialInStream& in, const char* marker) {
    const size_t length = std::strlen(marker);
    char bytes[8];
    // A marker longer than the 8-byte buffer is refused before anything is read.
    return length <= sizeof bytes && readExact(in, bytes, static_cast<uint32_t>(length)) &&
           std::memcmp(bytes, marker, length) == 0;
}

namespace {

template <class T>
bool readBigEndian(Utils::SequentialInStream& in, T& value) {
    uint8_t bytes[sizeof(T)];
    if (!readExact(in, bytes, sizeof bytes)) return false;
    T result = 0;
    // The first byte ends up highest: 0x12 and 0x34 give 0x12, then 0x1234. The caller's value is
    // set only after all bytes have arrived.
    for (uint8_t byte : bytes) result = static_cast<T>((result << 8) | byte);
    value = result;
    return true;
}

template <class T>
bool writeBigEndian(Utils::SequentialOutStream& out, T value) {
    uint8_t bytes[sizeof(T)];
    // Filled from the back, so the lowest byte comes last in the stream.
    for (size_t i = sizeof(T); i-- > 0;) {
        bytes[i] = static_cast<uint8_t>(value & 0xFF);
        value = static_cast<T>(value >> 8);
    }
    return writeExact(out, bytes, sizeof bytes);
}

constexpr size_t kMaxField = std::numeric_limits<uint16_t>::max();

}  // namespace

bool readU8(Utils::SequentialInStream& in, uint8_t& value) { return readExact(in, &value, 1); }
bool readU16(Utils::SequentialInStream& in, uint16_t& value) { return readBigEndian(in, value); }
bool readU32(Utils::SequentialInStream& in, uint32_t& value) { return readBigEndian(in, value); }
bool readU64(Utils::SequentialInStream& in, uint64_t& value) { return readBigEndian(in, value); }

bool readText(Utils::SequentialInStream& in, std::string& text) {
    uint16_t length = 0;
    if (!readU16(in, length)) return false;
    std::string bytes(length, '\0');  // at most 64 KiB, whatever the data says
    if (!readExact(in, bytes.data(), length)) return false;
    // The whole stored length has been read by now, so the next field starts at the right place
    // even when the text is cut.
    text.assign(bytes.c_str());  // cut at the first zero byte
    return true;
}

bool readStoredName(Utils::SequentialInStream& in, std::string& name, std::string& text) {
    std::string stored;
    if (!readText(in, stored)) return false;
    // Only the first bar splits: "a|b|c" gives "a" and "b|c".
    const auto bar = stored.find('|');
    if (bar == std::string::npos) {
        name = std::move(stored);
        text.clear();
    } else {
        name = stored.substr(0, bar);
        text = stored.substr(bar + 1);
    }
    return true;
}

bool writeExact(Utils::SequentialOutStream& out, const void* buffer, uint32_t count) {
    return count == 0 || out.write(buffer, count) == count;
}

bool writeMarker(Utils::SequentialOutStream& out, const char* marker) {
    return writeExact(out, marker, static_cast<uint32_t>(std::strlen(marker)));
}

bool writeU8(Utils::SequentialOutStream& out, uint8_t value) { return writeExact(out, &value, 1); }
bool writeU16(Utils::SequentialOutStream& out, uint16_t value) { return writeBigEndian(out, value); }
bool writeU32(Utils::SequentialOutStream& out, uint32_t value) { return writeBigEndian(out, value); }
bool writeU64(Utils::SequentialOutStream& out, uint64_t value) { return writeBigEndian(out, value); }

bool writeText(Utils::SequentialOutStream& out, const std::string& text) {
    // Checked before the cast, which would turn 65536 into a length of 0.
    if (text.size() > kMaxField) return false;
    return writeU16(out, static_cast<uint16_t>(text.size())) &&
           writeExact(out, text.data(), static_cast<uint32_t>(text.size()));
}

// The bar counts towards the 65535 bytes as well. The name must not contain one, as reading splits
// at the first.
bool writeStoredName(Utils::SequentialOutStream& out, const std::string& name, const std::string& text) {
    return writeText(out, text.empty() ? name : name + "|" + text);
}

bool writeCount(Utils::SequentialOutStream& out, size_t count) {
    return count <= kMaxField && writeU16(out, static_cast<uint16_t>(count));
}

}  // namespace OEM::RecordIO
