#pragma once
// The typed payload of an OEM value: one of eight types, fixed at construction.
//
// Getters of another type return a fixed fallback instead of converting (see
// each getter); setters of another type return false and change nothing.
// Copies are deep. No locks: a variant belongs to the thread that reads its tree.
#include <cstdint>
#include <string>
#include <vector>

enum EVariantType : int32_t {
    vtBool = 0,
    vtInt32 = 1,
    vtInt64 = 2,
    vtFloat = 3,
    vtDouble = 4,
    vtString = 5,
    vtStringList = 6,  // texts and a selected index
    vtBinary = 7,
};

class Variant {
public:
    explicit Variant(bool value);
    explicit Variant(int32_t value);
    explicit Variant(int64_t value);
    explicit Variant(float value);
    explicit Variant(double value);
    explicit Variant(std::string text);
    explicit Variant(const char* text);
    // A copy of the block; a null pointer or a size of 0 gives an empty block.
    Variant(const void* data, uint32_t size);
    // The index is kept only when it lies in 0 .. count-1 (else -1).
    Variant(std::vector<std::string> items, int32_t selectedIndex);

    EVariantType getType() const { return m_type; }

    bool getBool() const;                            // false
    int32_t getInt() const;                          // -1
    int64_t getInt64() const;                        // -1
    float getFloat() const;                          // signalling NaN 0x7F800001
    double getDouble() const;                        // signalling NaN 0x7FF0000000000001
    const std::string& getString() const;            // a shared empty text
    int32_t getItemCount() const;                    // -1
    const std::string& getItem(int32_t index) const;  // a shared empty text (also out of range)
    int32_t findItem(const std::string& text) const;  // -1
    int32_t getSelectedIndex() const;                // -1
    // Null and 0 for an empty block or another type. The pointer stays valid
    // until the variant is changed or destroyed.
    const uint8_t* getData() const;
    uint32_t getSize() const;

    bool setBool(bool value);
    bool setInt32(int32_t value);
    // vtInt32: stores it; vtStringList: selects that index when in range.
    bool setInt(int32_t value);
    bool setInt64(int64_t value);
    bool setFloat(float value);
    bool setDouble(double value);
    bool setText(const std::string& text);
    // vtString: replaces the text; vtStringList: selects the first equal item.
    bool setString(const std::string& text);
    bool setSelectedIndex(int32_t index);
    bool selectItem(const std::string& text);
    // A copy of (data, size); null or 0 leaves the block empty.
    bool setBinary(const void* data, uint32_t size);

    // Copies this payload into a target of the same type. String lists copy
    // only the selected index, and only when both hold equal items in order.
    bool copyValueTo(Variant& target) const;

private:
    EVariantType m_type;
    union {
        bool m_bool;
        int32_t m_int32;
        int64_t m_int64;
        float m_float;
        double m_double;
    };
    std::string m_text;
    std::vector<std::string> m_items;
    int32_t m_selected = -1;
    std::vector<uint8_t> m_data;
};
