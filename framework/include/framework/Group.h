#pragma once
// An inner node of the OEM definition tree: a name, a text (the part after the
// first "|" of the name as stored in the file), owned child groups and owned
// values, both in insertion (file) order.
//
// Paths: "/" separates names; a leading "/" (or an empty component anywhere,
// as in "a//b") restarts at the root, ".." is the parent, a trailing "/" after
// a name gives that group. Names compare byte by byte; the first equal name wins.
//
// Lookups that must succeed (getGroup, getValue, getParent, getGroupAt,
// getValueAt) throw OEM::OEMError; "not found" is also logged at error level.
// The testing forms (hasGroup, hasValue, find*Index) neither log nor throw,
// except that ".." at the root still throws "Group has no parent".
//
// A group owns its subtree; references to children and values stay valid until
// they are removed or their group is destroyed. Copying copies the subtree;
// a copy has no parent. No locks: the tree is read on one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/Value.h"
#include "framework/Variant.h"

namespace Utils {
class SequentialInStream;
class SequentialOutStream;
}  // namespace Utils

class Group {
public:
    explicit Group(std::string name = std::string(), std::string text = std::string());
    Group(const Group& other);
    Group& operator=(const Group& other);  // keeps this group's parent
    ~Group();

    const std::string& getName() const { return m_name; }
    const std::string& getText() const { return m_text; }
    // An empty name is ignored.
    void setName(const std::string& name);

    bool hasParent() const { return m_parent != nullptr; }
    // Throws "Group has no parent" on the root.
    const Group& getParent() const;
    Group& getParent();
    const Group& getRoot() const;
    Group& getRoot();
    // The root gives its own name, any other group its parent's path + "/" + name.
    std::string getPath() const;

    int32_t getGroupCount() const { return static_cast<int32_t>(m_groups.size()); }
    int32_t getValueCount() const { return static_cast<int32_t>(m_values.size()); }
    // Throw "Invalid group index" / "Invalid value index" outside 0 .. count-1.
    const Group& getGroupAt(int32_t index) const;
    Group& getGroupAt(int32_t index);
    const Value& getValueAt(int32_t index) const;
    Value& getValueAt(int32_t index);
    // Index of the first child or value of that name, -1 when there is none.
    int32_t findGroupIndex(const std::string& name) const;
    int32_t findValueIndex(const std::string& name) const;

    // The group at the path (an empty path is this group).
    const Group& getGroup(const std::string& path) const;
    Group& getGroup(const std::string& path);
    bool hasGroup(const std::string& path) const;

    // The value at the path: the group part (before the last "/") is resolved
    // as by getGroup, the rest names the value. When the value is missing, the
    // read-only form reports the value name, the modifiable form the whole path.
    const Value& getValue(const std::string& path) const;
    Value& getValue(const std::string& path);
    bool hasValue(const std::string& path) const;

    // Editing. An empty name adds nothing (null result).
    Group* addGroup(const std::string& name, const std::string& text = std::string());
    // Adopts a whole group as the last child, whatever its name.
    Group& addGroup(std::unique_ptr<Group> group);
    Value* addValue(const std::string& name, const Variant& variant, const std::string& text = std::string());
    // Destroy the first child or value of that name; nothing when there is none.
    void removeGroup(const std::string& name);
    void removeValue(const std::string& name);
    // Children and values by name, ascending byte-wise, recursively. Equal
    // names keep their order.
    void sort();

    // One group record of the OEM file into this group, which must be empty
    // (else false). On failure the group may hold part of the record; callers
    // that need all or nothing use readNew. Nesting deeper than kMaxDepth fails.
    bool read(Utils::SequentialInStream& in);
    // A new group holding one record, or null when it could not be read.
    static std::unique_ptr<Group> readNew(Utils::SequentialInStream& in);
    // False at the first incomplete write or at a name, text or count that does
    // not fit its length field (the output is then incomplete).
    bool write(Utils::SequentialOutStream& out) const;

    // Nesting limit of the reader; real definitions are a handful of levels deep.
    static constexpr int kMaxDepth = 256;

private:
    bool readRecord(Utils::SequentialInStream& in, int depth);
    // Resolves `path`; null when a component is missing and `mustExist` is false.
    const Group* resolve(const std::string& path, bool mustExist) const;
    const Value* findValue(const std::string& path, bool mustExist, const std::string& reportedName) const;

    Group* m_parent = nullptr;
    std::string m_name;
    std::string m_text;
    std::vector<std::unique_ptr<Group>> m_groups;
    std::vector<std::unique_ptr<Value>> m_values;
};
