#include "filesystems/LongNameAccumulator.h"

#include "OnDiskLayout.h"
#include "framework/Utf.h"

namespace FileSystems {

namespace {

// The part's characters up to the first 0x0000 (at most 13).
std::u16string namePart(const uint8_t* entry) {
    std::u16string part;
    for (uint32_t offset : DirEntry::nameUnitOffsets) {
        const char16_t unit = le16(entry + offset);
        if (unit == 0) break;
        part.push_back(unit);
    }
    return part;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void LongNameAccumulator::clear() {
    m_name.clear();
    m_expected = 0;
    m_checksum = 0;
}

void LongNameAccumulator::start(const uint8_t* entry) {
    m_expected = entry[DirEntry::sequence] & 0x3F;
    m_checksum = entry[DirEntry::checksum];
    m_name = namePart(entry);
}

void LongNameAccumulator::add(const uint8_t* entry) {
    const uint8_t sequence = entry[DirEntry::sequence];
    const uint8_t checksum = entry[DirEntry::checksum];
    if (sequence == 0xE5) {
        // A deleted part has lost its number: parts join in disk order while
        // their checksums agree.
        if (checksum != m_checksum) clear();
        m_checksum = checksum;
        m_name = namePart(entry) + m_name;
        return;
    }
    if (m_name.empty() || (sequence & 0x40)) {
        if (sequence & 0x40) start(entry);  // otherwise a stray part: ignored
        return;
    }
    if (uint32_t(sequence & 0x3F) + 1 == m_expected && checksum == m_checksum) {
        m_expected = sequence & 0x3F;
        m_name = namePart(entry) + m_name;
    } else {
        clear();
    }
}

std::string LongNameAccumulator::getName() const {
    // Surrogates are paired only across the whole name (a pair may span two
    // parts); one left alone would otherwise be dropped or written as an
    // invalid three-byte form.
    std::u16string text = m_name;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            text[i] = 0xFFFD;
        }
    }
    return Utils::toUTF8(text);
}

}  // namespace FileSystems
