/*
 * Decodes one 12-byte TIFF directory entry and gives access to its value, which lies either in the
 * entry itself or elsewhere in the data. The constructor settles which it is, and getData hides
 * the difference from the typed getters. These return false for a type they do not handle or a
 * value they cannot get.
 */
#include "fileinf/TiffTag.h"

#include <algorithm>
#include <cstring>

#include "TiffBytes.h"
#include "fileinf/DataView.h"

namespace FileInf {

TiffTag::TiffTag(TiffNode* parent, const uint8_t* entry)
    : TiffNode(tnkTag, parent->getByteOrder(), parent) {
    const uint32_t order = getByteOrder();
    m_id = TiffBytes::u16(entry, order);
    m_type = TiffBytes::u16(entry + 2, order);
    m_count = TiffBytes::u32(entry + 4, order);
    // Needs type and count, so it comes after both.
    m_outOfLine = getByteSize() > 4;
    m_valueOffset = TiffBytes::u32(entry + 8, order);
    // Short values must be read from the raw bytes. A big-endian SHORT of 1 is stored as 00 01 00
    // 00: as a 32-bit number that is 65536, while its first two bytes give 1.
    std::memcpy(m_raw, entry + 8, 4);
}

bool TiffTag::isValid() const {
    return m_type <= maxValidType && m_count != 0 && m_count <= maxValidCount;
}

uint32_t TiffTag::getElementSize(uint16_t type) {
    switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
    }
}

uint32_t TiffTag::getByteSize() const { return m_count * getElementSize(m_type); }

// Widened before multiplying: a count of 0x80000000 with 2-byte elements gives 0x100000000, where
// 32 bits would give 0.
uint64_t TiffTag::getByteSize64() const { return uint64_t(m_count) * getElementSize(m_type); }

// elementOffset counts bytes, not elements. A range past the value throws, while a null from the
// view is passed on, so callers must handle both.
const uint8_t* TiffTag::getData(Utils::DataView& view, uint32_t elementOffset, uint32_t length) const {
    if (uint64_t(elementOffset) + length > getByteSize64()) {
        const uint64_t base = m_outOfLine ? getBaseOffset() + m_valueOffset : getBaseOffset();
        throw Utils::DataAccessError{base + elementOffset, length};
    }
    if (!m_outOfLine) return m_raw + elementOffset;
    return view.getData(getBaseOffset() + m_valueOffset + elementOffset, length);
}

bool TiffTag::getString(Utils::DataView& view, uint32_t maxLength, std::string& out) const {
    switch (m_type) {
    case 3: case 4: case 5: case 8: case 9: case 10: case 11: case 12: case 13: return false;
    default: break;
    }
    const uint32_t length = uint32_t(std::min<uint64_t>(getByteSize64(), maxLength));
    if (length == 0) return false;
    try {
        const uint8_t* data = getData(view, 0, length);
        if (!data) return false;
        const void* zero = std::memchr(data, 0, length);
        // Ends at the first zero byte, or at the length limit if there is none. A value that
        // starts with a zero gives an empty string and still returns true.
        const size_t used = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : length;
        out.assign(reinterpret_cast<const char*>(data), used);
        return true;
    } catch (const Utils::DataAccessError&) {
        return false;
    }
}

bool TiffTag::getUInt(Utils::DataView& view, uint32_t& out) const {
    uint32_t size;
    switch (m_type) {
    case 1: case 6: size = 1; break;
    case 3: case 8: size = 2; break;
    case 4: case 9: size = 4; break;
    default: return false;
    }
    // A count of 0 has no first element: a failure, not a reason to reject
    // the whole file.
    if (m_count == 0) return false;
    const uint8_t* data = getData(view, 0, size);
    if (!data) return false;
    // Signed types are not sign-extended: a signed byte of 0xFF gives 255.
    out = uint32_t(TiffBytes::element(data, size, getByteOrder()));
    return true;
}

// Reads the first pair only. Signed rationals come back as their raw 32-bit patterns, and a
// denominator of 0 is handed on, so the caller must test it before dividing.
bool TiffTag::getRational(Utils::DataView& view, uint32_t& numerator, uint32_t& denominator) const {
    if (m_type != 5 && m_type != 10) return false;
    if (m_count == 0) return false;
    const uint8_t* data = getData(view, 0, 8);
    if (!data) return false;
    numerator = TiffBytes::u32(data, getByteOrder());
    denominator = TiffBytes::u32(data + 4, getByteOrder());
    return true;
}

}  // namespace FileInf
