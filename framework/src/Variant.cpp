/*
 * Holds one value of a type chosen at construction and checks that type on every access. Getters
 * answer a mismatch with a fixed fallback, and setters refuse it with false, leaving the value
 * alone. No setter here changes m_type, so callers pick the accessor by type. Scalars rely on
 * sharing the storage of m_int64, while text, list items and binary bytes have members of their
 * own.
 */
#include "framework/Variant.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

// Getters that return a reference need an object that outlives the call, even when there is no
// text to give.
const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

// A negative index fails before the cast to an unsigned type. With a count of 3, indexes 0 to 2
// pass; with 0, none do.
bool inRange(int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

}  // namespace

// Zeroing m_int64 first defines the bytes the smaller scalar does not cover, because copyValueTo
// copies all eight.
Variant::Variant(bool value) : m_type(vtBool), m_int64(0) { m_bool = value; }
Variant::Variant(int32_t value) : m_type(vtInt32), m_int64(0) { m_int32 = value; }
Variant::Variant(int64_t value) : m_type(vtInt64), m_int64(value) {}
Variant::Variant(float value) : m_type(vtFloat), m_int64(0) { m_float = value; }
Variant::Variant(double value) : m_type(vtDouble), m_double(value) {}
Variant::Variant(std::string text) : m_type(vtString), m_int64(0), m_text(std::move(text)) {}
Variant::Variant(const char* text) : Variant(std::string(text ? text : "")) {}

// m_type must be set before the body runs, since setBinary refuses every other type.
Variant::Variant(const void* data, uint32_t size) : m_type(vtBinary), m_int64(0) { setBinary(data, size); }

Variant::Variant(std::vector<std::string> items, int32_t selectedIndex)
    : m_type(vtStringList), m_int64(0), m_items(std::move(items)) {
    // Tests m_items because the parameter has been moved from. An index out of range leaves
    // m_selected at its default.
    if (inRange(selectedIndex, m_items.size())) m_selected = selectedIndex;
}

bool Variant::getBool() const { return m_type == vtBool ? m_bool : false; }
// A stored -1 looks the same as the fallback, so check the type where that matters.
int32_t Variant::getInt() const { return m_type == vtInt32 ? m_int32 : -1; }
int64_t Variant::getInt64() const { return m_type == vtInt64 ? m_int64 : -1; }

float Variant::getFloat() const {
    // The fallback is a NaN: exponent bits all set and a nonzero fraction. It compares unequal to
    // everything, itself included, so test it with isnan.
    return m_type == vtFloat ? m_float : std::bit_cast<float>(uint32_t{0x7F800001});
}

double Variant::getDouble() const {
    return m_type == vtDouble ? m_double : std::bit_cast<double>(uint64_t{0x7FF0000000000001});
}

const std::string& Variant::getString() const { return m_type == vtString ? m_text : emptyText(); }

int32_t Variant::getItemCount() const {
    return m_type == vtStringList ? static_cast<int32_t>(m_items.size()) : -1;
}

const std::string& Variant::getItem(int32_t index) const {
    if (m_type != vtStringList || !inRange(index, m_items.size())) return emptyText();
    return m_items[static_cast<size_t>(index)];
}

// The first exact match wins: in a, b, b the text b gives 1. The second b can be selected only by
// index.
int32_t Variant::findItem(const std::string& text) const {
    if (m_type != vtStringList) return -1;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == text) return static_cast<int32_t>(i);
    return -1;
}

int32_t Variant::getSelectedIndex() const { return m_type == vtStringList ? m_selected : -1; }

const uint8_t* Variant::getData() const {
    // An empty binary also gives null, so null alone does not reveal a wrong type.
    return m_type == vtBinary && !m_data.empty() ? m_data.data() : nullptr;
}

uint32_t Variant::getSize() const { return m_type == vtBinary ? static_cast<uint32_t>(m_data.size()) : 0; }

bool Variant::setBool(bool value) {
    if (m_type != vtBool) return false;
    m_bool = value;
    return true;
}

bool Variant::setInt32(int32_t value) {
    if (m_type != vtInt32) return false;
    m_int32 = value;
    return true;
}

// On a list the number is an index to select, yet getInt does not mirror this and returns -1 for a
// list.
bool Variant::setInt(int32_t value) {
    if (m_type == vtStringList) return setSelectedIndex(value);
    return setInt32(value);
}

bool Variant::setInt64(int64_t value) {
    if (m_type != vtInt64) return false;
    m_int64 = value;
    return true;
}

bool Variant::setFloat(float value) {
    if (m_type != vtFloat) return false;
    m_float = value;
    return true;
}

bool Variant::setDouble(double value) {
    if (m_type != vtDouble) return false;
    m_double = value;
    return true;
}

bool Variant::setText(const std::string& text) {
    if (m_type != vtString) return false;
    m_text = text;
    return true;
}

// On a list the text must equal an existing item, which becomes the selection; nothing is added.
bool Variant::setString(const std::string& text) {
    if (m_type == vtStringList) return selectItem(text);
    return setText(text);
}

bool Variant::setSelectedIndex(int32_t index) {
    // -1 is refused too, so a selection cannot be cleared through this method.
    if (m_type != vtStringList || !inRange(index, m_items.size())) return false;
    m_selected = index;
    return true;
}

bool Variant::selectItem(const std::string& text) {
    const int32_t index = findItem(text);
    return index >= 0 && setSelectedIndex(index);
}

bool Variant::setBinary(const void* data, uint32_t size) {
    if (m_type != vtBinary) return false;
    // Null data or a zero size empties the value and asks the vector to give its memory back.
    if (data == nullptr || size == 0) {
        m_data.clear();
        m_data.shrink_to_fit();
    } else {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_data.assign(bytes, bytes + size);
    }
    return true;
}

bool Variant::copyValueTo(Variant& target) const {
    if (target.m_type != m_type) return false;
    if (&target == this) return true;
    switch (m_type) {
    case vtString:
        target.m_text = m_text;
        return true;
    case vtStringList:
        // Lists must hold equal items in the same order, since only the selection is copied and an
        // index means nothing in another list.
        if (target.m_items != m_items) return false;
        target.m_selected = m_selected;
        return true;
    case vtBinary:
        target.m_data = m_data;
        return true;
    default:
        // Copies whichever scalar is active as raw bytes, without a case per type.
        std::memcpy(&target.m_int64, &m_int64, sizeof m_int64);
        return true;
    }
}
