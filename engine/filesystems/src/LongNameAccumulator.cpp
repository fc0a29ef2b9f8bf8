#include "filesystems/LongNameAccumulator.h"

#include "OnDiskLayout.h"
#include "filesystems/DirectoryEntry.h"
#include "framework/Utf.h"

namespace FileSystems {

namespace {

// The part's characters up to the first 0x0000 (at most 13), after `name`.
void appendPart(std::u16string& name, const uint8_t* entry) {
    for (uint32_t offset : DirEntry::nameUnitOffsets) {
        const char16_t unit = le16(entry + offset);
        if (unit == 0) break;
        name.push_back(unit);
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void LongNameAccumulator::clear() {
    m_name.clear();
    m_parts = 0;
    m_expected = 0;
    m_checksum = 0;
    m_dropped = false;
}

void LongNameAccumulator::drop() {
    m_name.clear();
    m_parts = 0;
    m_expected = 0;
    m_dropped = true;
}

void LongNameAccumulator::start(const uint8_t* entry) {
    clear();
    m_checksum = entry[DirEntry::checksum];
    m_expected = entry[DirEntry::sequence] & 0x3F;
    if (m_expected == 0 || m_expected > maxLongNameParts || !isLongNameTextValid(entry)) {
        drop();
        return;
    }
    prepend(entry);
}

void LongNameAccumulator::prepend(const uint8_t* entry) {
    // At most 20 parts of 13 units: the copy is bounded, and a directory full
    // of parts costs time in proportion to its entries.
    std::u16string name;
    name.reserve(m_name.size() + 13);
    appendPart(name, entry);
    m_name.insert(0, name);
    ++m_parts;
}

void LongNameAccumulator::add(const uint8_t* entry) {
    const uint8_t sequence = entry[DirEntry::sequence];
    const uint8_t checksum = entry[DirEntry::checksum];
    const bool textValid = isLongNameTextValid(entry);
    if (sequence == 0xE5) {
        // A deleted part has lost its number: parts join in disk order while
        // their checksums agree.
        if (checksum != m_checksum || (m_parts == 0 && !m_dropped)) {
            clear();
            m_checksum = checksum;
        } else if (m_dropped) {
            return;
        }
        if (!textValid || m_parts == maxLongNameParts)
            drop();
        else
            prepend(entry);
        return;
    }
    if (sequence & 0x40) {
        start(entry);
        return;
    }
    if (m_parts == 0) return;  // a stray part: ignored
    if (uint32_t(sequence & 0x3F) + 1 == m_expected && checksum == m_checksum && textValid) {
        m_expected = sequence & 0x3F;
        prepend(entry);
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
