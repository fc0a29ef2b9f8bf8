#pragma once
// One user setting of the configuration tree: a name and a value that is an
// integer, a text or a float, or nothing yet (type 0, created but never set).
// Reading a value as another type converts (see each getter); nothing fails.
#include <cstdint>
#include <string>

class ConfigValue {
public:
    enum Type : int32_t { None = 0, Integer = 1, Text = 2, Float = 3 };

    explicit ConfigValue(std::string name);

    const std::string& getName() const { return m_name; }
    int32_t getType() const { return m_type; }

    // Each setter fixes the type and resets the other two fields.
    void setInt(int32_t value);
    void setString(const std::string& text);
    void setFloat(float value);
    // Back to type 0 with every field reset.
    void clear();

    // The stored text, unconverted (empty unless type 2).
    const std::string& getText() const { return m_text; }
    // Type 1 as stored; type 2 parsed as a decimal integer (leading white space,
    // an optional sign, digits up to the first other byte; 0 without digits;
    // saturated at the 32-bit limits); type 3 truncated toward zero (saturated,
    // NaN gives 0); type 0 gives 0.
    int32_t getInt() const;
    // Type 3 as stored, type 1 converted, otherwise 0.
    float getFloat() const;
    // Type 1 and 3 as Utils::toString writes them (decimal; six significant
    // digits, plain or exponent form); types 0 and 2 the stored text.
    std::string getString() const;

    // The decimal parse used by getInt for texts.
    static int32_t parseInt(const std::string& text);

private:
    std::string m_name;
    int32_t m_type = None;
    std::string m_text;
    int32_t m_int = 0;
    float m_float = 0.0f;
};
