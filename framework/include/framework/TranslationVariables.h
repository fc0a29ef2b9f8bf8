#pragma once
// The name-to-text map handed to every translation lookup. A lookup that misses
// in a set goes on in its parent (not owned: the parent must outlive the set
// while it is used); the translation manager's global set is searched last.
// Values are texts: numbers are stored in decimal, booleans as "true"/"false".
// A set is a plain value: copying it copies the entries and the parent pointer.
// No lock: a set belongs to one thread at a time.
#include <cstdint>
#include <map>
#include <string>

#include "framework/ResultCode.h"
#include "framework/TextUtils.h"

namespace Translation {

class Variables {
public:
    // Ordered by byte-wise comparison of the names.
    using Entries = std::map<std::string, std::string>;

    Variables() = default;
    explicit Variables(const Variables* parent) : m_parent(parent) {}

    const Variables* getParent() const { return m_parent; }
    void setParent(const Variables* parent) { m_parent = parent; }

    // The value of the set's own entry, else of the nearest parent that has the
    // name; a shared empty text when none has it. Valid until the entry changes.
    const std::string& get(const std::string& name) const;
    // Whether the set or one of its parents has the name.
    bool has(const std::string& name) const;

    // Adds the entry when the set's own entries lack the name; an existing entry
    // stays (the first value wins). True when added.
    bool insert(const std::string& name, const std::string& value);
    // Stores the entry, replacing an existing one.
    void assign(const std::string& name, const std::string& value);

    const Entries& getEntries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

    // Own entries only; parents are not compared.
    bool operator==(const Variables& other) const { return m_entries == other.m_entries; }

private:
    const Variables* m_parent = nullptr;
    Entries m_entries;
};

// Each setter adds the entry only when the set's own entries lack the name.
void setVariable(const std::string& name, Variables& set, const std::string& value);

// The value as a default-formatted text stream writes it (integers in decimal,
// floats with six significant digits, texts unchanged).
template <typename T>
void setVariableValue(Variables& set, const std::string& name, const T& value) {
    setVariable(name, set, Utils::toString(value));
}
void setVariableBool(Variables& set, const std::string& name, bool value);
// The code's name, "resOK" ...
void setVariableResultCode(Variables& set, const std::string& name, ResultCode code);

// Decimal text, replacing an existing entry.
void assignVariableValue(Variables& set, const std::string& name, int32_t value);
void assignVariableValue(Variables& set, const std::string& name, int64_t value);

// The entries prefix + "Year", "Month" (1-12), "Day", "Hour", "Minute", "Second",
// "WeekDay" ("Sun".."Sat"), "TimeStamp" (whole seconds since 1970), "Time" (time
// of day without seconds), "DateLong" and "DateShort", the last three in the
// user's locale. `time` is microseconds since 1970-01-01 UTC; `local` picks local
// time instead of UTC. set... keeps existing entries, assign... replaces them.
void setDateTimeVariables(Variables& set, const std::string& prefix, int64_t time, bool local);
void assignDateTimeVariables(Variables& set, const std::string& prefix, int64_t time, bool local);

}  // namespace Translation
