#pragma once
// One IFD entry of a TIFF structure, as a node of the TiffParser tree.
//
// The value accessors read through the view given to them, which must be the
// outermost TiffParser of the tree (offsets count from its header). Pointers
// they return follow that view's rules: valid until its next request.
#include <cstdint>
#include <string>

#include "fileinf/TiffNode.h"

namespace Utils {
class DataView;
}

namespace FileInf {

class TiffTag : public TiffNode {
public:
    // Largest element count of a valid entry.
    static constexpr uint32_t maxValidCount = 0x7FFFFFF;
    static constexpr uint16_t maxValidType = 13;

    // Decodes the 12 bytes of an IFD entry in the parent's byte order.
    TiffTag(TiffNode* parent, const uint8_t* entry);

    uint16_t getId() const { return m_id; }
    uint16_t getType() const { return m_type; }
    uint32_t getCount() const { return m_count; }
    bool isOutOfLine() const { return m_outOfLine; }
    // Offset of an out-of-line value, relative to the tag's structure header.
    uint32_t getValueOffset() const { return m_valueOffset; }
    // The 4 bytes of the value field as stored (not swapped).
    const uint8_t* getRawValue() const { return m_raw; }
    // Type up to 13 and a count of 1 to 0x7FFFFFF.
    bool isValid() const;

    // 2 for SHORT and SSHORT, 4 for LONG, SLONG, FLOAT and IFD, 8 for the
    // rationals and DOUBLE, 1 for everything else.
    static uint32_t getElementSize(uint16_t type);
    // count x element size in 32 bits (what decides inline or out-of-line).
    uint32_t getByteSize() const;
    // The same product without wrapping.
    uint64_t getByteSize64() const;

    // length bytes of the value from elementOffset on. Throws
    // Utils::DataAccessError when the range runs past the value (always for
    // count 0); null when the view cannot supply an out-of-line value.
    const uint8_t* getData(Utils::DataView& view, uint32_t elementOffset, uint32_t length) const;

    // Textual types only: up to maxLength bytes of the value, up to the first
    // zero byte. False for numeric types and unreadable values; never throws.
    bool getString(Utils::DataView& view, uint32_t maxLength, std::string& out) const;
    // First element of a BYTE, SBYTE, SHORT, SSHORT, LONG or SLONG value,
    // zero-extended. False for other types, for count 0 and for unreadable
    // values; never throws.
    bool getUInt(Utils::DataView& view, uint32_t& out) const;
    // First element of a RATIONAL or SRATIONAL value as two unsigned bit
    // patterns. False for other types, count 0 and unreadable values.
    bool getRational(Utils::DataView& view, uint32_t& numerator, uint32_t& denominator) const;

private:
    uint16_t m_id;
    uint16_t m_type;
    uint32_t m_count;
    bool m_outOfLine;
    uint32_t m_valueOffset;
    uint8_t m_raw[4];
};

}  // namespace FileInf
