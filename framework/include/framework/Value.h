#pragma once
// A named leaf of the OEM tree: name, text (the part after the first "|" of the
// name as stored in the file) and an owned Variant. The parent group owns the
// value; the parent link is set when a group adopts it.
#include <memory>
#include <string>

#include "framework/Variant.h"

class Group;

namespace Utils {
class SequentialInStream;
class SequentialOutStream;
}  // namespace Utils

class Value {
public:
    Value(std::string name, Variant variant, std::string text = std::string());
    // A copy would carry a parent that does not own it; groups copy values by
    // adding new ones.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    const std::string& getName() const { return m_name; }
    const std::string& getText() const { return m_text; }
    // Replaces the name, also by an empty one.
    void setName(const std::string& name) { m_name = name; }

    const Variant& getVariant() const { return m_variant; }
    Variant& getVariant() { return m_variant; }

    // The owning group's path, "/", and the name; for a value no group adopted
    // yet, "/" and the name.
    std::string getPath() const;

    // The owning group; null until a group adopts the value.
    Group* getParent() const { return m_parent; }

    // One value record of the OEM file: a new value (no parent yet), or null when
    // the record is short, damaged or of an unknown type. Binary payloads are read
    // in pieces, so a damaged size never allocates more than the bytes present.
    static std::unique_ptr<Value> read(Utils::SequentialInStream& in);
    // False at the first incomplete write, or when the stored name ("name|text"),
    // the text, a list item or the item count does not fit its 16-bit field.
    bool write(Utils::SequentialOutStream& out) const;

private:
    friend class Group;

    Group* m_parent = nullptr;
    std::string m_name;
    std::string m_text;
    Variant m_variant;
};
