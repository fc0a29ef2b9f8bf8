/*
 * Holds one named setting as an integer, a text, a float or nothing, with m_type telling which
 * field counts. Each setter goes through clear() first, so no field keeps a remainder of an
 * earlier type, and the getters convert where they can.
 */
#include "framework/ConfigValue.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "framework/TextUtils.h"

ConfigValue::ConfigValue(std::string name) : m_name(std::move(name)) {}

void ConfigValue::setInt(int32_t value) {
    clear();
    m_type = Integer;
    m_int = value;
}

void ConfigValue::setString(const std::string& text) {
    clear();
    m_type = Text;
    m_text = text;
}

void ConfigValue::setFloat(float value) {
    clear();
    m_type = Float;
    m_float = value;
}

void ConfigValue::clear() {
    m_type = None;
    m_text.clear();
    m_int = 0;
    m_float = 0.0f;
}

int32_t ConfigValue::parseInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate with the limit in view: a long digit run saturates instead of
    // overflowing.
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()} : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(limit, value * 10 + (text[i] - '0'));
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t ConfigValue::getInt() const {
    switch (m_type) {
    case Integer:
        return m_int;
    case Text:
        return parseInt(m_text);
    case Float: {
        // A float outside the 32-bit range (or NaN) has no integer; converting
        // it directly would be undefined.
        if (std::isnan(m_float)) return 0;
        // 2147483647 has no exact float, so the test uses the next power of two, the first value
        // that is out of range.
        if (m_float >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
        if (m_float <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(m_float);
    }
    default:
        return 0;
    }
}

float ConfigValue::getFloat() const {
    if (m_type == Float) return m_float;
    if (m_type == Integer) return static_cast<float>(m_int);
    // A text is not parsed here, unlike in getInt(): it gives 0.
    return 0.0f;
}

std::string ConfigValue::getString() const {
    if (m_type == Integer) return Utils::toString(m_int);
    if (m_type == Float) return Utils::toString(m_float);
    // Serves the type None too, since clear() leaves the text empty.
    return m_text;
}
