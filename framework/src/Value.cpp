/*
 * Turns a named Variant into a record in a byte stream and back. A record is the marker VB, a type
 * byte, the stored name and text, a payload whose layout depends on the type, and the marker VE.
 * Value::read and Value::write handle this frame and leave the payload to readPayload and
 * writePayload, whose switch cases must match each other field by field. Failures come back as
 * null or false rather than as exceptions from this code, and reading yields no partly filled
 * Value.
 */
#include "framework/Value.h"

#include <bit>
#include <utility>
#include <vector>

#include "OEMRecordIO.h"
#include "framework/Group.h"
#include "framework/SequentialInStream.h"
#include "framework/SequentialOutStream.h"

using namespace OEM::RecordIO;

namespace {

// A binary payload is read in pieces of this size, so a damaged size field
// costs at most one piece beyond the bytes the stream really holds.
constexpr uint32_t kBinaryPiece = 64 * 1024;

// For a size of 150000 this reads 65536, 65536 and then 18928 bytes. A size of zero succeeds
// without touching the stream. On failure data holds a partly filled last piece, so the caller
// must drop it.
bool readBinary(Utils::SequentialInStream& in, uint32_t size, std::vector<uint8_t>& data) {
    data.clear();
    while (data.size() < size) {
        const uint32_t piece = std::min<uint32_t>(kBinaryPiece, size - static_cast<uint32_t>(data.size()));
        const size_t at = data.size();
        data.resize(at + piece);
        if (!readExact(in, data.data() + at, piece)) return false;
    }
    return true;
}

std::unique_ptr<Variant> readPayload(Utils::SequentialInStream& in, uint8_t type) {
    switch (type) {
    case vtBool: {
        uint8_t byte = 0;
        // Only 0 and 1 are accepted, so a damaged byte fails the record instead of counting as
        // true.
        if (!readU8(in, byte) || byte > 1) return nullptr;
        return std::make_unique<Variant>(byte == 1);
    }
    case vtInt32: {
        uint32_t bits = 0;
        if (!readU32(in, bits)) return nullptr;
        // The stream carries the unsigned bit pattern; 0xFFFFFFFF becomes -1.
        return std::make_unique<Variant>(static_cast<int32_t>(bits));
    }
    case vtInt64: {
        uint64_t bits = 0;
        if (!readU64(in, bits)) return nullptr;
        return std::make_unique<Variant>(static_cast<int64_t>(bits));
    }
    case vtFloat: {
        uint32_t bits = 0;
        if (!readU32(in, bits)) return nullptr;
        return std::make_unique<Variant>(std::bit_cast<float>(bits));
    }
    case vtDouble: {
        uint64_t bits = 0;
        if (!readU64(in, bits)) return nullptr;
        return std::make_unique<Variant>(std::bit_cast<double>(bits));
    }
    case vtString: {
        std::string text;
        if (!readText(in, text)) return nullptr;
        return std::make_unique<Variant>(std::move(text));
    }
    case vtStringList: {
        uint16_t count = 0;
        if (!readU16(in, count)) return nullptr;
        std::vector<std::string> items;  // grows per item read, never sized by the count
        for (uint16_t i = 0; i < count; ++i) {
            std::string item;
            if (!readText(in, item)) return nullptr;
            items.push_back(std::move(item));
        }
        // The selection follows the items. Since count is at most 65535, a stored 0xFFFF is past
        // the last possible index, and the Variant constructor ignores it.
        uint16_t selected = 0;
        if (!readU16(in, selected)) return nullptr;
        return std::make_unique<Variant>(std::move(items), static_cast<int32_t>(selected));
    }
    case vtBinary: {
        uint32_t size = 0;
        std::vector<uint8_t> data;
        if (!readU32(in, size) || !readBinary(in, size, data)) return nullptr;
        // The Variant copies the bytes, so the local vector may die here. With size zero it
        // becomes an empty binary.
        return std::make_unique<Variant>(data.data(), size);
    }
    default:
        return nullptr;
    }
}

bool writePayload(Utils::SequentialOutStream& out, const Variant& variant) {
    switch (variant.getType()) {
    case vtBool:
        return writeU8(out, variant.getBool() ? 1 : 0);
    case vtInt32:
        return writeU32(out, static_cast<uint32_t>(variant.getInt()));
    case vtInt64:
        return writeU64(out, static_cast<uint64_t>(variant.getInt64()));
    case vtFloat:
        // The bits are stored, not a rounded number: 1.0f is written as 0x3F800000.
        return writeU32(out, std::bit_cast<uint32_t>(variant.getFloat()));
    case vtDouble:
        return writeU64(out, std::bit_cast<uint64_t>(variant.getDouble()));
    case vtString:
        return writeText(out, variant.getString());
    case vtStringList: {
        const int32_t count = variant.getItemCount();
        if (!writeCount(out, static_cast<size_t>(count))) return false;
        for (int32_t i = 0; i < count; ++i)
            if (!writeText(out, variant.getItem(i))) return false;
        // No selection (-1) is written as 0xFFFF, which reads back as none.
        return writeU16(out, static_cast<uint16_t>(variant.getSelectedIndex()));
    }
    case vtBinary:
        // The size goes first because readPayload needs it to know where the bytes end.
        return writeU32(out, variant.getSize()) && writeExact(out, variant.getData(), variant.getSize());
    default:
        return false;
    }
}

}  // namespace

Value::Value(std::string name, Variant variant, std::string text)
    : m_name(std::move(name)), m_text(std::move(text)), m_variant(std::move(variant)) {}

// Climbs the parents recursively, so the path follows the current m_parent links. Without a
// parent, a value named x gives /x.
std::string Value::getPath() const { return (m_parent ? m_parent->getPath() : std::string()) + "/" + m_name; }

std::unique_ptr<Value> Value::read(Utils::SequentialInStream& in) {
    uint8_t type = 0;
    std::string name;
    std::string text;
    if (!readMarker(in, "VB") || !readU8(in, type) || !readStoredName(in, name, text)) return nullptr;
    std::unique_ptr<Variant> variant = readPayload(in, type);
    // The end marker is checked even after a good payload, which catches a payload whose length
    // did not match its type.
    if (!variant || !readMarker(in, "VE")) return nullptr;
    return std::make_unique<Value>(std::move(name), std::move(*variant), std::move(text));
}

bool Value::write(Utils::SequentialOutStream& out) const {
    const int32_t type = m_variant.getType();
    // Checked before the first byte goes out, so a type without a payload format leaves the stream
    // untouched.
    if (type < vtBool || type > vtBinary) return false;
    // The chain fixes the field order and stops at the first failure. Bytes written before that
    // point are not taken back.
    return writeMarker(out, "VB") && writeU8(out, static_cast<uint8_t>(type)) &&
           writeStoredName(out, m_name, m_text) && writePayload(out, m_variant) && writeMarker(out, "VE");
}
