#pragma once
// Builds TIFF structures byte by byte for the tests, in either byte order,
// with IFDs placed at offsets the test chooses so that expected ends can be
// written down exactly.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace TiffTest {

// One IFD entry. Numeric values are encoded in the builder's byte order;
// `bytes` is used as it stands for BYTE, ASCII, UNDEFINED and unknown types.
// `field` overrides the value field (an offset the test wants, or garbage),
// `count` overrides the element count.
struct Tag {
    uint16_t id = 0;
    uint16_t type = 0;
    std::vector<uint64_t> values;
    std::string bytes;
    std::optional<uint32_t> count;
    std::optional<uint32_t> field;
};

inline Tag shorts(uint16_t id, std::initializer_list<uint64_t> values) { return {id, 3, values, {}, {}, {}}; }
inline Tag longs(uint16_t id, std::initializer_list<uint64_t> values) { return {id, 4, values, {}, {}, {}}; }
inline Tag rational(uint16_t id, uint32_t numerator, uint32_t denominator) {
    return {id, 5, {numerator, denominator}, {}, {}, {}};
}
inline Tag srational(uint16_t id, int32_t numerator, int32_t denominator) {
    return {id, 10, {uint32_t(numerator), uint32_t(denominator)}, {}, {}, {}};
}
// ASCII with its terminating zero.
inline Tag ascii(uint16_t id, const std::string& text) { return {id, 2, {}, text + std::string(1, '\0'), {}, {}}; }
inline Tag undefined(uint16_t id, const std::string& bytes) { return {id, 7, {}, bytes, {}, {}}; }
// A LONG pointing at an offset (SubIFDs, Exif IFD, ...).
inline Tag pointer(uint16_t id, uint32_t offset) { return longs(id, {offset}); }
// An entry whose value field is given directly (out-of-line values living
// where the test put them).
inline Tag raw(uint16_t id, uint16_t type, uint32_t count, uint32_t field) {
    Tag tag{id, type, {}, {}, count, field};
    return tag;
}

inline uint32_t elementSize(uint16_t type) {
    switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
    }
}

class Builder {
public:
    explicit Builder(bool littleEndian = true) : m_little(littleEndian) {}

    bool littleEndian() const { return m_little; }
    std::vector<uint8_t>& bytes() { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

    void reserve(size_t size) {
        if (m_bytes.size() < size) m_bytes.resize(size, 0);
    }
    void put8(size_t at, uint8_t value) {
        reserve(at + 1);
        m_bytes[at] = value;
    }
    void put(size_t at, uint64_t value, uint32_t size) {
        reserve(at + size);
        for (uint32_t i = 0; i < size; ++i) {
            const uint32_t shift = 8 * (m_little ? i : size - 1 - i);
            m_bytes[at + i] = uint8_t(value >> shift);
        }
    }
    void put16(size_t at, uint16_t value) { put(at, value, 2); }
    void put32(size_t at, uint32_t value) { put(at, value, 4); }
    void putBytes(size_t at, const std::string& data) {
        reserve(at + data.size());
        std::memcpy(m_bytes.data() + at, data.data(), data.size());
    }
    void putBytes(size_t at, const std::vector<uint8_t>& data) {
        reserve(at + data.size());
        if (!data.empty()) std::memcpy(m_bytes.data() + at, data.data(), data.size());
    }

    // "II*\0" or "MM\0*" and the first IFD offset at 0.
    Builder& header(uint32_t firstIFD, size_t at = 0) {
        putBytes(at, m_little ? std::string("II*\0", 4) : std::string("MM\0*", 4));
        put32(at + 4, firstIFD);
        return *this;
    }

    // The value bytes of a tag as they are stored.
    std::string encode(const Tag& tag) const {
        if (tag.values.empty()) return tag.bytes;
        std::string out;
        const uint32_t size = tag.type == 5 || tag.type == 10 ? 4 : elementSize(tag.type);
        for (uint64_t value : tag.values)
            for (uint32_t i = 0; i < size; ++i) out += char(uint8_t(value >> (8 * (m_little ? i : size - 1 - i))));
        return out;
    }

    // Writes an IFD at `at` with its entries and next link. Out-of-line
    // values go to `dataAt`, or right after the link when 0. Returns the end
    // of what was written.
    size_t ifd(size_t at, const std::vector<Tag>& tags, uint32_t next = 0, size_t dataAt = 0) {
        put16(at, uint16_t(tags.size()));
        const size_t linkAt = at + 2 + 12 * tags.size();
        put32(linkAt, next);
        size_t data = dataAt ? dataAt : linkAt + 4;
        size_t end = linkAt + 4;
        for (size_t i = 0; i < tags.size(); ++i) {
            const Tag& tag = tags[i];
            const size_t entry = at + 2 + 12 * i;
            const std::string value = encode(tag);
            const uint32_t count = tag.count ? *tag.count
                                 : tag.type == 5 || tag.type == 10 ? uint32_t(tag.values.size() / 2)
                                 : tag.values.empty() ? uint32_t(tag.bytes.size())
                                                      : uint32_t(tag.values.size());
            put16(entry, tag.id);
            put16(entry + 2, tag.type);
            put32(entry + 4, count);
            if (tag.field) {
                put32(entry + 8, *tag.field);
            } else if (value.size() <= 4) {
                putBytes(entry + 8, value);
            } else {
                put32(entry + 8, uint32_t(data));
                putBytes(data, value);
                data += value.size() + (value.size() & 1);
            }
        }
        return std::max(end, data);
    }

private:
    bool m_little;
    std::vector<uint8_t> m_bytes;
};

}  // namespace TiffTest
